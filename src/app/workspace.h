#pragma once
// What the window remembers between runs besides the line settings: the composer's and
// the editor's texts, the two timer periods, the display options and the composer's
// history. It lives in its own section [Workspace] of ComPort.ini, beside [ComPort].
// Also gives the composer its history and the baud-rate box typed custom rates.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarn {

class TFormMain;
class TComposerHistory;

inline constexpr const char *kWorkspaceSection = "Workspace";

struct TWorkspaceState {
    QString composerText;
    QString scriptText;
    int sendPeriod = 1000;
    int scriptPeriod = 1000;
    int displayColumns = 16;
    bool timestamps = false;
    bool scrollLock = false;
    QString showEncoding; // "ANSI", "Unicode" or "UTF8": the last selection shown as text
    std::uint64_t monitorLimitMiB = 1024;
    QStringList history; // newest first
};

// The section, header included; texts are quoted with \\, \n, \r and \" escaped.
std::string Format_Workspace(const TWorkspaceState &state);
// The state in the section of an INI text; keys that are missing or out of range keep
// the defaults.
TWorkspaceState Parse_Workspace(std::string_view iniText);

class TWorkspace {
public:
    explicit TWorkspace(TFormMain &window);
    ~TWorkspace();

    // Reads the section from the window's settings file and applies it.
    void load();
    // Writes the window's current state into its section; other sections stay. Only once
    // load() has run; done when the window closes.
    void save() const;

    TWorkspaceState collect() const;
    void apply(const TWorkspaceState &state);
    TComposerHistory &history() const { return *FHistory; }

private:
    TFormMain &FWindow;
    TComposerHistory *FHistory; // owned by the composer memo
    QString FShowEncoding;
    std::uint64_t FLimitMiB = 1024;
    bool FLoaded = false;
};

} // namespace tarn
