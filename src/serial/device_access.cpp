#include "serial/device_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

TDeviceAccess Check_Device_Access(const std::string &path)
{
    TDeviceAccess access;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return access;
    access.exists = true;
    access.readWrite = ::access(path.c_str(), R_OK | W_OK) == 0;
    // Joining the owning group helps only when its members may read and write the device.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return access;
    if (const struct group *g = ::getgrgid(st.st_gid))
        access.group = g->gr_name;
    else
        access.group = std::to_string(st.st_gid);
    return access;
}

} // namespace tarn
