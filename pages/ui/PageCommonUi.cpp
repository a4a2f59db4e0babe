#include "pages/ui/PageCommonUi.h"

#include <QVBoxLayout>

void fillTabWith(QWidget *sheet, QWidget *child) {
  auto *layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}
