#pragma once
// What the record pages' window tests share: a page shown by itself as its
// tab's page, and the texts a list shows.

#include <QAbstractItemModel>
#include <QApplication>
#include <QStringList>
#include <cstdint>

#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/PageFramesUnit.h"

// The first column's texts of the model's rows, top to bottom.
inline QStringList listedTexts(QAbstractItemModel *model) {
  QStringList out;
  for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, 0).data().toString();
  return out;
}
inline QStringList listedTexts(TListingFrame *listing) { return listedTexts(listing->ListBox->model()); }

// The page as the tab's page at that size: set up, shown and its list filled.
template <class TPageWidget>
void showPageAlone(TPageWidget *page, int32_t tab, int width, int height) {
  setPageFrame(tab, page);
  page->resize(width, height);
  page->setupPage();
  page->show();
  page->refreshList();
  QApplication::processEvents();
}
