#ifdef TOLVO_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

#ifdef TOLVO_TEST_WEBENGINE
#include "video/WebEngineSetup.h"
#endif

// Tests run with a GUI application object (offscreen platform) so images, fonts, timers and
// queued calls behave as in the program. Widget tests link Widgets and get a QApplication.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TOLVO_TEST_WEBENGINE
    // Tests may run as root, where Chromium starts only without its sandbox.
    PrepareWebEngine(true);
#endif
#ifdef TOLVO_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
