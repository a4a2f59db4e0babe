#pragma once
// The start of a page benchmark: an offscreen application, the units the
// pages stand on, every right, and an empty store in a fresh folder of the
// run (the caller fills it and removes the folder at its end).

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchFolder.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "shell/UnitVT100Win.h"

inline QApplication *startPageBench(const std::string &name, std::filesystem::path &folder) {
  static int argc = 1;
  static std::string program;
  static char *argv[2] = {nullptr, nullptr};
  program = name;
  argv[0] = program.data();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto *app = new QApplication(argc, argv);
  startUpUnitVT100();
  startUpDisplayTextUnit();
  startUpDsRepresentativesUnit();
  startUpUnitVT100Win();
  userAuth->setAll(rightYes);
  folder = benchFolder(name);
  DB->openDatabase(folder.string() + "/", "Data", "Vaultra");
  return app;
}
