#pragma once

#include <QString>

// Reversible scrambling of stored secrets (passwords, posting credentials) so that they are not kept
// in the INI file as plain text. This hides, it does not protect. Pure functions, any thread.

// The UTF-8 bytes of S through the stream cipher, as standard Base64; empty for empty S.
QString Encrypt(const QString& S);
// The reverse of Encrypt; empty (logged as "Decrypt") for text that is not Base64 or does not decode
// to UTF-8.
QString Decrypt(const QString& S);
