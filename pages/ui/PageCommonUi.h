#pragma once
// Small helpers the page windows share.

#include <QWidget>
#include <string>

// Makes the child fill the tab page.
void fillTabWith(QWidget *sheet, QWidget *child);
// The tool tip of a command whose target comes with a later part of the
// program.
std::string comesLaterText();
