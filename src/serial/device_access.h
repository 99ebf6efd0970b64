#pragma once
// Why a device cannot be opened, as far as the file system tells: it is missing, or this
// user may not read and write it, and then which group owns it. Serial devices are usually
// owned by a group ("dialout", "uucp") whose members may use them; saying which one turns
// a bare "permission denied" into advice a user can act on.
#include <string>

namespace tarn {

struct TDeviceAccess {
    bool exists = false;
    bool readWrite = false; // this process may open it for reading and writing
    // The owning group's name (its number when it has no name) when its members may read and
    // write the device; empty when joining it would not help.
    std::string group;
};

TDeviceAccess Check_Device_Access(const std::string &path);

} // namespace tarn
