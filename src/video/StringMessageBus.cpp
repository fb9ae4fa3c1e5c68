/*
 * Single bus instance, created on first use and shared by all.
 */
#include "StringMessageBus.h"

TStringMessageBus& TStringMessageBus::Instance() {
    static TStringMessageBus bus;
    return bus;
}
