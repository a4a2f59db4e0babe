#pragma once
// The handover page (tab 8 of the main window): six action buttons, the
// input box of one handover and the help browser. Its rules are in
// handover/FrameTransferUnit; this frame shows the logic's fields with the
// colours of their validation states and forwards every edit.

#include <QFrame>
#include <array>
#include <string>

#include "shell/PageFramesUnit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QToolButton;

class TFrameTransfer : public QFrame, public TFrameTransferPage {
  Q_OBJECT
 public:
  explicit TFrameTransfer(QWidget *owner = nullptr);

  std::array<QPushButton *, 6> actionButtons{};  // issue, return, defect, lost, found, order
  std::array<QLabel *, 6> actionCaptions{};
  std::array<QFrame *, 6> actionPanels{};
  QGroupBox *TransferGroupBox;
  QLineEdit *TransferKeyEd, *TransferCopyIdEd, *DateEd, *LimitEd, *TransferUserEd, *RemarkEd;
  QLineEdit *OldQtyEd, *AdjustQtyEd, *NewQtyEd;
  QLabel *SignLabel;
  QComboBox *OldOwnerCombo, *NewOwnerCombo;
  QPushButton *TransferGoOldOwnerBtn, *TransferGoNewOwnerBtn, *TransferGoUserBtn;
  QToolButton *DateUpBtn, *DateDownBtn, *LimitUpBtn, *LimitDownBtn, *QtyUpBtn, *QtyDownBtn;
  QCheckBox *ReceiptCheck, *OverviewCheck, *SigPadCheck;
  QPushButton *TransferApplyBtn, *TransferCancelBtn;
  QTextBrowser *helpBrowser = nullptr;

  // TFrameTransferPage
  void setupPage() override;
  void applyTexts() override;
  int32_t prepareTransfer(int32_t action, int64_t keyId, const THoldingValues &values) override;
  void resetTransfer(int32_t mode) override;
  void closeIfKeyDeleted() override;
  void createHelpBrowser() override;
  // An open handover goes on in "Kennung", or in "Datum" when that is fixed;
  // without one the page starts with its first action button.
  void focusPageStart() override;
  bool hasHelpBrowser() const override { return helpBrowser != nullptr; }
  void showHelpFile(const std::string &path) override;
  std::string helpFileShown() const override { return helpShown_; }

  // Shows the logic's fields (after every change).
  void sync();
  void TransferApplyBtnClick();
  void TransferCancelBtnClick();
  // Entering the page with a handover open: a person picked on the persons
  // page while it served this page becomes the receiver.
  void takeOverPickedRecords();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void actionClicked(int32_t index);
  std::string helpShown_;
  bool syncing_ = false;
};

// Makes the handover page for the main window's tab 8.
QWidget *createFrameTransfer(QWidget *owner);
