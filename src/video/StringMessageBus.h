#pragma once

#include <QObject>
#include <QString>

// The application-wide channel for string messages. Every script gate and both browser windows
// subscribe; each subscriber picks what is meant for it (a gate's tag suffix, an "http" prefix).
// Main thread only: Send delivers to every subscriber before it returns.
class TStringMessageBus final : public QObject {
    Q_OBJECT
public:
    static TStringMessageBus& Instance();
    void Send(const QString& Text) { emit Message(Text); }

signals:
    void Message(const QString& Text);

private:
    TStringMessageBus() = default;
};

inline TStringMessageBus& StringMessageBus() {
    return TStringMessageBus::Instance();
}
