#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vexo::platform {

// Per-user data protection: AES-256-GCM under a random key that belongs to the user
// (the key file "protect.key", mode 0600, in the user's configuration folder). Protected data
// is "VXP1" + 12-byte nonce + ciphertext + 16-byte tag; the marker is authenticated too.

// The user's configuration folder: the override if set, else $VEXO_CONFIG_DIR, else the
// generic configuration location + "VexoCatalog".
QString protectConfigDir();
// Tests point the key at a folder of their own; an empty text removes the override.
void setProtectConfigDir(const QString& dir);
QString protectKeyPath();

// Creates the key on first use. Throws vexo::Error naming the key file when it cannot.
QByteArray protectData(const QByteArray& plain);

// The plain bytes, or nothing when the data is not ours, was made under another key or was
// altered. Never creates a key.
std::optional<QByteArray> unprotectData(const QByteArray& data);

// Framed as protected data (the marker and room for nonce and tag), whether or not this user's
// key unprotects it.
bool isProtectedForm(const QByteArray& data);

}  // namespace vexo::platform
