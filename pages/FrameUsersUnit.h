#pragma once
// The users page without a window: list, show, create, edit, save and
// delete program users (record class 1), their passwords under the password
// policy, and their rights through the rights dialog. Its own edit cycle
// (not the base record page's), with the same locking protocol. The window
// half is pages/ui/FrameUsersUnitUi (TFrameUsers).

#include <cstdint>
#include <string>

#include "data/LockedChangeUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/PageFramesUnit.h"

std::string frameUsersPhrase(int32_t number);

// The user shown and the page's edit state (0 viewing, 1 editing, 2 a new
// user), shared with the shell.
extern int64_t selectedUserId;
extern int32_t usersEditState;

// What stands in both password fields while editing: the stored password is
// kept as long as it is there.
extern const std::string passwordPlaceholder;

struct TUserInput {
  std::string name;
  std::string nice;
  std::string remark;
  std::string password1;
  std::string password2;
  bool passwordsEditable = false;
};

// The password check of a save: '' when the password is not to be changed
// (the placeholder, or fields that cannot be edited) and ok; else the text
// to store in password. A new user's untouched fields count as an empty
// password, which must pass the policy as well. Returns 0 ok, 266 refused
// by the policy or outer blanks (language phrase), 3 the two fields differ.
int32_t checkPasswordInput(const TUserInput &input, bool newUser, bool &store, std::string &password);

class TFrameUsersCore : public TFrameUsersPage {
 public:
  TFrameUsersCore();
  ~TFrameUsersCore() override;

  std::string pendingRights;
  bool pendingRightsChanged = false;
  bool servesTransfer = false;  // the handover page sent the user here

  // ---- TFrameUsersPage ----
  bool isEditing() const override { return usersEditState != 0; }
  int64_t currentUserShown() const override { return selectedUserId; }
  void showUser(int64_t userId) override;
  void refreshUserList() override;
  void clearEditor() override;
  // The name while editing, else the list on the user it shows.
  void focusPageStart() override;
  void resetPage() override { clearEditor(); }
  bool execCommandLetter(char letter) override;
  void UserCancelBtnClick() override;
  bool backToTransferShown() const override { return servesTransfer; }
  void hideBackToTransferButton() override;

  // A user chosen in the list (nothing while editing: the list is closed
  // then, and a selection it makes by itself must not drop the input or move
  // the edit's lock): shown as saved, also when another workstation saved
  // it since this one read the store.
  void UserListClick(int64_t id);
  void setViewMode();
  void enterEditMode();
  bool startEditUser();
  void UserNewBtnClick();
  void UserSaveBtnClick();
  void UserKillBtnClick();
  void AuthorisationsBtnClick();
  void UserHistoryBtnClick();
  int32_t editLockCount() const { return editLockCount_; }

 protected:
  virtual TListingCore *listing() = 0;
  virtual TUserInput readInput() const = 0;
  // Shows the user's values (passwords: both fields set to the text).
  virtual void showInput(const TUserInput &input) = 0;
  virtual void setPasswordFields(const std::string &text) = 0;
  virtual void setViewEditable(bool editing, bool userShown) = 0;
  virtual void selectInList(int64_t id) = 0;
  virtual bool commandButtonUsable(char letter) const = 0;
  virtual void focusName() {}
  virtual void focusPassword() {}
  virtual void focusList() {}

 private:
  int32_t editLockCount_ = 0;
  // Users whose save did not reach the file, as the file holds them.
  TRecordsNotSaved<TNamedAsFiled> notSaved_;
  void releaseEditLocks();
};
