#pragma once
// Pictures of windows for a person to look at: a test grabs a window to
// <name>.png in the folder VAULTRA_GRAB_DIR names, and does nothing when it
// is unset, so test runs write no files of their own outside their folders.

#include <QString>
#include <QWidget>
#include <cstdlib>
#include <string>

inline void grabTo(QWidget *w, const char *name) {
  const char *dir = std::getenv("VAULTRA_GRAB_DIR");
  if (dir && *dir) w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}
