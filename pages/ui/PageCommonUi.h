#pragma once
// Small helpers the page windows share.

#include <QWidget>

// Makes the child fill the tab page.
void fillTabWith(QWidget *sheet, QWidget *child);
