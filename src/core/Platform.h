#pragma once

#include "Types.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWindow;

// Our layer over the desktop: opening files and URLs, helper processes, window placement, display
// queries, capture, clipboard, fonts and version. Window functions run on the main thread.

// Installed font families, sorted; filled by CollectFonts when the option store is created.
extern QStringList FontList;

// The main window's native window; set by the shell once the window exists (nullptr before).
void SetMainWindowHandle(QWindow* Window);
QWindow* MainWindowHandle();
// Renders the main window's full content (also where other windows cover it); set by the shell.
void SetMainWindowRenderer(std::function<QImage()> Renderer);

// Where the text to open came from. Text from outside (a page, an answer, a news file) may name only
// a web address: a file, a folder or another scheme could run or open anything on this computer.
enum class TOpenSource { osOwn, osOutside };
// Opens a file, folder or URL with the desktop's default handler; never through a shell. With
// osOutside only http and https addresses are opened; anything else is refused with a log line.
void ExecuteFile(const QString& PathOrURL, TOpenSource Source = TOpenSource::osOwn);
// Main thread. Starts a helper program with Params split like a command line (quotes group, no
// shell expansion), working folder = the program's folder. Returns its process id, 0 on failure.
// The process object is kept until CloseAppWithHandle, so the id stays ours while the helper lives.
std::int64_t ExecuteExeFile(const QString& FileName, const QString& Params);
// Main thread. Ends a helper started by ExecuteExeFile. Any other value (0, a negative one, the id
// of a process we did not start) signals nothing; all but 0 are logged.
void CloseAppWithHandle(std::int64_t Handle);
void OpenFolder(const QString& Path);

// Main thread. Bringing to the front is limited to once per 3 minutes (see the implementation).
void StayOnTop(bool OnOff);
void WakeMonitor();
void SendCtrlKey();
void HideAppOnTaskbar();

// Display scaling of the main window (1 while AppReady is False).
float GetScreenScale();
// Bounds of the first screen that intersects the main window; empty when none does.
TRect MainFormDisplayRect();
// Renders Window with its full content into a 32-bit image; Bitmap becomes null (width 0) on failure.
void CaptureWindow(QWindow* Window, QImage& Bitmap);
void CopyToClipboard(const QString& Text);

// Version text of the build ("1.0.0.1"); the result is its last part when it has more than two.
int GetVersionInfo(QString& VersionText);
void CollectFonts(QStringList& List);
// "Tolvo(x64)" on x86-64.
QString AppTitle();

// Resets the rate limits of StayOnTop and WakeMonitor (tests).
void ResetPlatformState();
