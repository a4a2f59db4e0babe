#include "handover/TransferUnit.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "handover/RecordPeekUnit.h"
#include "handover/UniquePiecesUnit.h"

TPackedDate earliestBackdatedDate = 0;
int32_t backdatedWarningState = 0;

namespace {

constexpr const char *kNoBreakSpace = "\xC2\xA0";

void showProgramIncomplete(int32_t number) {
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseTextWithArg(33, std::to_string(number)));
}

TOwnerRef ownerRefOf(const THolderRef &side) { return TOwnerRef{side.kind, side.id}; }

}  // namespace

std::string cleanTransferText(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  bool afterBreak = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\r' || c == '\n') {
      if (!afterBreak) out += ' ';
      afterBreak = true;
      continue;
    }
    afterBreak = false;
    if (c >= 32 && c != 127) out += ch;
  }
  if (afterBreak && !out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool TTransferOrder::execute(bool locksHeld) {
  TMiniDB *db = DB;
  if (!db) return false;
  // Texts from any caller end up in the key's record and the journal.
  remark = cleanTransferText(remark);
  copyId = cleanTransferText(copyId);
  // The holder entry separates its values by "|" and entries by ";"; the
  // time of the date-time text goes into the entry too.
  docNo = entryValueText(docNo);
  protocolId = entryValueText(protocolId);
  dateTimeText = entryValueText(dateTimeText);

  TQStringList ids;
  if (keyId != 0) ids.Add(std::to_string(keyId));
  if (isRecordSide(destination)) ids.Add(std::to_string(destination.id));
  if (isRecordSide(source)) ids.Add(std::to_string(source.id));
  int32_t token = 0;
  if (!locksHeld && !lockForTransfer(db, ids, token)) return false;
  // A key deleted meanwhile (here or at another workstation, after its
  // order was made) takes no booking: its deleted record would get stock, a
  // holding, a link to the holder that the holder does not return, and a
  // journal line, and the holder would hold a key no list shows. Nor does a
  // person or bunch deleted meanwhile receive copies (the holding would
  // belong to nobody), nor do copies leave a cabinet deleted meanwhile.
  // Copies still come back from a deleted holder: that clears the holding.
  const bool toARecord = (destination.kind == owAPerson || destination.kind == owBunch) && destination.id != 0;
  const bool fromACabinet = (source.kind == owStandardStorage || source.kind == owAStorage) && source.id != 0;
  if (refuseDeletedRecord(*db, keyId) || (toARecord && refuseDeletedRecord(*db, destination.id)) ||
      (fromACabinet && refuseDeletedRecord(*db, source.id))) {
    if (!locksHeld) unlockAfterTransfer(db, ids, token);
    return false;
  }

  // The journal line goes out with the save that writes the booking (ahead
  // of the snapshot, under its intent), never on its own before it.
  actionJournal().files()->beginDefer();
  db->beginUpdate();
  bool result = false;
  std::string value;
  db->getValue(value, keyId, "cnt");
  int64_t cnt = storedCount(value);
  db->getValue(value, keyId, "total");
  int64_t total = storedCount(value);
  const int32_t q = quantity * sign;
  int32_t sourceCt = 0, sourceTl = 0, destCt = 0, destTl = 0;
  const TPackedDate prevDate = strToPackedDate(prevDateText, true, false);
  bool known = true;
  bool booked = true;
  std::string guid;
  // The two bookings most actions make: copies go out to the destination's
  // new entry, or come back out of the source's worked-on entry.
  auto bookOut = [&](int64_t cabinet) {
    return changeHolderQuantity(guid, keyId, false, ownerRefOf(destination), -q, issueDate, deadline, remark, docNo,
                                copyId, protocolId, dateTimeText, cabinet, "");
  };
  auto takeBack = [&](int64_t cabinet) {
    return changeHolderQuantity(guid, keyId, true, ownerRefOf(source), -q, prevDate, 0, "", prevDocNo, "", protocolId,
                                dateTimeText, cabinet, prevGuid);
  };
  // The holder entries first: a take-back whose holding is gone or holds too
  // few copies is refused there, and then nothing else may change.
  switch (action) {
    case 1:
      cnt += q;
      total += q;
      destCt = q;
      destTl = q;
      break;
    case 2:
      booked = bookOut(cabinetId);
      cnt += q;
      sourceCt = q;
      break;
    case 3:
      booked = takeBack(0);
      cnt += q;
      destCt = q;
      break;
    case 4:
      booked = bookOut(cabinetId);
      cnt += q;
      sourceCt = q;
      sourceTl = q;
      break;
    case 5:
      booked = changeHolderQuantity(guid, keyId, true, ownerRefOf(source), q, prevDate, 0, "", prevDocNo, "", "", "",
                                    0, prevGuid);
      if (booked) booked = bookOut(0);
      break;
    case 6:
      booked = takeBack(cabinetId);
      cnt += q;
      destCt = q;
      break;
    case 7:
      booked = takeBack(0);
      cnt += q;
      destCt = q;
      destTl = q;
      break;
    default:
      known = false;
      showProgramIncomplete(action == 0 ? 2 : 3);
      break;
  }
  if (known && booked) {
    newGuid = guid;
    db->setIntValue(keyId, "cnt", cnt);
    db->setIntValue(keyId, "total", total);
    if (action == 2 && !copyId.empty()) {
      updateKeyEngraving(keyId, copyId, "", false);
      createOrGetPiece(keyId, copyId);
    }
    if (sourceCt != 0) addToCabinetCurrentCount(keyId, source.id, sourceCt);
    if (sourceTl != 0) addToCabinetTotal(keyId, source.id, sourceTl);
    if (destCt != 0) addToCabinetCurrentCount(keyId, destination.id, destCt);
    if (destTl != 0) addToCabinetTotal(keyId, destination.id, destTl);
    done = true;
    writeTransferJournalLine(this);
    result = true;
  }
  db->endUpdate();
  actionJournal().files()->endDefer();
  if (!locksHeld) unlockAfterTransfer(db, ids, token);
  return result;
}

int64_t storedCount(const std::string &text) {
  // Counts are mostly none or a few plain digits: read those at once.
  if (text.empty()) return 0;
  int64_t count = 0;
  return plainDigits(text, count) ? count : wholeNumberOr(trimStr(text), 0);
}

bool isRecordSide(const THolderRef &side) {
  return side.id != 0 && (side.kind == owStandardStorage || side.kind == owAStorage || side.kind == owAPerson ||
                          side.kind == owBunch);
}

std::string entryValueText(const std::string &text) {
  std::string out = cleanTransferText(text);
  for (char &c : out) {
    if (c == ';') c = ',';
    else if (c == '|') c = '/';
  }
  return out;
}

bool lockForTransfer(TMiniDB *db, const TQStringList &ids, int32_t &token) {
  if (!lockForChange(*db, token)) return false;
  // Only the data-folder lock when no record is named.
  std::string refusal = ids.Count() > 0 ? itemsLockFileFailed : std::string();
  if (db->itemsLock && ids.Count() > 0) {
    TQStringList asked;
    asked.Assign(ids);
    db->itemsLock->setDBAccess(refusal, dbaLock, &asked);
  }
  if (!refusal.empty()) {
    db->unlockDatabaseFile(token);
    showEditRefusedMsg(refusal, true);
    return false;
  }
  return true;
}

void unlockAfterTransfer(TMiniDB *db, TQStringList &ids, int32_t token) {
  // A change that did not reach the file (or waits for its change block's
  // save) keeps its records locked: the store gives them back with the save
  // that writes it. Another workstation could else change them meanwhile,
  // be told its change was saved, and lose it to that later save.
  db->unlockOnceSaved(false, &ids);
  db->unlockDatabaseFile(token);
}

void writeTransferJournalLine(const TTransferOrder *order) {
  if (!order || !DB) return;
  TMiniDB *db = DB;
  std::string d = order->dateTimeText.empty() ? packedDateToIsoStr(order->issueDate) : order->dateTimeText;
  std::vector<std::pair<std::string, std::string>> items;
  auto add = [&items](const char *name, const std::string &value) {
    if (!value.empty()) items.emplace_back(name, value);
  };
  items.emplace_back("a", "Trans" + std::to_string(order->action));
  add("d", d);
  add("d2", journalTimeStamp());
  std::string ref, name;
  db->getName(name, order->keyId);
  journalItemKey(ref, 4, order->keyId, name);
  add("o", ref);
  // The holder's class from the store's index: selecting the holder's record
  // only to read its class would write back the key's changed record and
  // read the holder's line (which grows with every key it holds) for every
  // order of a list.
  auto holderKey = [db, &ref, &name](int64_t id) {
    db->getDisplayText(name, id);
    journalItemKey(ref, indexedRecordClass(id), id, name);
  };
  if ((order->source.kind == owAPerson || order->source.kind == owBunch) && order->source.id != 0) {
    holderKey(order->source.id);
    add("src", ref);
  }
  if ((order->destination.kind == owAPerson || order->destination.kind == owBunch) && order->destination.id != 0) {
    holderKey(order->destination.id);
    add("dest", ref);
  }
  if (order->clerkId != 0) {
    db->getName(name, order->clerkId);
    journalItemKey(ref, 1, order->clerkId, name);
    add("u2", ref);
  }
  add("u", journalUserRef);
  if (order->quantity != 0) add("cnt", std::to_string(order->quantity));
  std::string cnt, total;
  db->getValue(cnt, order->keyId, "cnt");
  db->getValue(total, order->keyId, "total");
  add("stock", cnt + "/" + total);
  add("emb", order->copyId);
  add("utc", utcTimeCode());
  add("protid", order->protocolId);
  add("sqnr", order->docNo);
  add("lig", order->newGuid);
  add("prelig", order->prevGuid);
  add("r", order->remark);
  // The yearly file comes from the handover's date; a handover without any
  // date is filed under the current year rather than lost.
  std::string year = leftStr(d, 4);
  if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos)
    year = leftStr(journalTimeStamp(), 4);
  journalAppendLine(year, joinJournalItems(items), true);

  const TPackedDate p = strToPackedDate(leftStr(d, 10), true, false);
  if (p > 0 && p < getTodayPacked()) {
    if (earliestBackdatedDate > 0 && p < earliestBackdatedDate && backdatedWarningState == 0)
      backdatedWarningState = 1;
    if (earliestBackdatedDate == 0 || p < earliestBackdatedDate) earliestBackdatedDate = p;
  }
}

bool parseHandoverDateTime(const std::string &text, TPackedDate &date, std::string &dateTimeText) {
  dateTimeText.clear();
  date = 0;
  std::string datePart = text, timePart;
  const size_t blank = text.size() > 1 ? text.find(' ', 1) : std::string::npos;
  if (blank != std::string::npos) {
    datePart = text.substr(0, blank);
    timePart = trimStr(text.substr(blank + 1));
  }
  date = strToPackedDate(datePart, true, false);
  if (date == 0) return false;
  if (timePart.empty()) return true;
  int hour = 0, minute = 0;
  if (!strToHourMinute(timePart, hour, minute)) return false;
  char hm[8];
  std::snprintf(hm, sizeof hm, "%02d:%02d", hour, minute);
  dateTimeText = packedDateToIsoStr(date) + kNoBreakSpace + hm;
  return true;
}
