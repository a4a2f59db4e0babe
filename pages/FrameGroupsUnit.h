#pragma once
// The locking groups page without a window: groups (record class 7) with
// name, locking system and remark, and their sub-groups (one way), cylinders
// and group keys in three linking panes limited to the group's locking
// system. The window half is pages/ui/FrameGroupsUnitUi (TFrameGroups).

#include <cstdint>
#include <string>

#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"

std::string frameGroupsPhrase(int32_t number);

struct TGroupInput {
  std::string name;
  int64_t keysystem = 0;  // 0: "-"
  std::string remark;
};

class TFrameGroupsCore : public TFrameMotherCore {
 public:
  TFrameGroupsCore();

  void clearEditor() override;
  void showItem(int64_t id) override;
  bool startEditing() override;
  void NewBtnClick() override;
  void SaveBtnClick() override;
  // Opens one of the three link lists for editing (0 sub-groups, 1
  // cylinders, 2 keys).
  void openLinksForEditing(int32_t pane);

 protected:
  virtual TLinkingCore *linkPane(int32_t pane) = 0;  // 0 sub-groups, 1 cylinders, 2 keys
  virtual TGroupInput readInput() const = 0;
  virtual void showInput(const TGroupInput &input) = 0;
  // Whether the locking-system box still shows the entry showInput chose.
  virtual bool keysystemChoiceUnchanged() const = 0;
  // The pane's check list shown (edit mode) or its list with "bearbeiten".
  virtual void showPaneCheckList(int32_t pane) = 0;
  virtual void showPaneList(int32_t pane, bool pageEditing) = 0;
  virtual void fixKeysystemChoice() = 0;
  // Showing a group: the tab with links comes to the front.
  virtual void chooseLinkTab() {}

 private:
  // The group's locking system as shown (its stored code, also one the box
  // does not list, such as the own system of a building that has none any
  // more): kept by a save while the box shows the entry chosen for it.
  int64_t shownKeysystem_ = 0;
  int64_t chosenKeysystem(const TGroupInput &input) const {
    return keysystemChoiceUnchanged() ? shownKeysystem_ : input.keysystem;
  }
};
