// Long seeded runs of handovers through the handover page, legal ones and
// ones that must be refused, checked after every step against a model of
// plain structs kept beside the program: who holds how many copies of which
// key, lost and defective copies, deadlines and what is due, stock and
// cabinet counts, the engravings, the holder links and lists, the returns
// remembered for the receipt, and the key's journal. Stock counts come in
// between, through the stock count dialog and through a filled counting
// list. The run crosses New Year's Eve; moments of it are then shown again
// through the time-travel journal and compared with the model's state of
// then.

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/InventoryTakingUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/ReceiptServices.h"
#include "tests/handover/HandoverPageTestSupport.h"

namespace {

struct MHolding {
  OwnerType kind = owUnknown;
  int64_t holder = 0;
  int64_t quantity = 0;
  std::string copyId, date, time, deadline;
  int64_t cabinet = 0;
  std::string guid;  // as the program gave it, to address the holding
};

struct MKey {
  int64_t id = 0;
  int64_t cnt = 0, total = 0;
  std::map<int64_t, std::pair<int64_t, int64_t>> cabinets;  // id -> ct, tl
  std::vector<MHolding> holdings;                          // compared as a set
  std::set<std::string> engravings;
  // The year of the handover and "action quantity cnt/total copy" of each
  // journal line of the key, in the order the journal is read.
  std::vector<std::pair<int, std::string>> journal;
};

using TModel = std::vector<MKey>;

const TPackedDate kDueLimit = packDate(2027, 1, 10);

std::string iso(TPackedDate date) { return date ? packedDateToIsoStr(date) : std::string(); }

class HandoverModelTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    savedReceipts = receiptServices;
    receiptServices = nullptr;
    page.resetTransferPage();
    rememberedReturns.reset();
    change([&] {
      DB->setIniValue(0, "SigPad", "0");
      person2 = named(5, "Bert");
      DB->setValue(person2, "Out", "2027-01-02");  // leaves: all copies due
      person3 = named(5, "Carl");
      cabinet2 = named(8, "Schrank B");
      DB->link(key, cabinet2, 4, 8);
      DB->setLinkValue(key, cabinet2, "ct", "0");
      DB->setLinkValue(key, cabinet2, "tl", "0");
    });
    change([&] { DB->deactivateRecord(person3); });
    model = TModel(3);
    const int64_t ids[] = {key, key2, key3};
    for (int i = 0; i < 3; ++i) {
      model[i].id = ids[i];
      model[i].cnt = model[i].total = i == 0 ? 10 : 5;
      model[i].cabinets[cabinet] = {model[i].cnt, model[i].cnt};
    }
    model[0].cabinets[cabinet2] = {0, 0};
  }
  void TearDown() override {
    page.resetTransferPage();
    rememberedReturns.reset();
    receiptServices = savedReceipts;
    HandoverPageTest::TearDown();
  }

  // ---- what the program shows, and the same text of the model ----

  std::vector<int64_t> holders() const { return {person, person2, person3, bunch}; }
  std::string copyPool(int i) const { return "N" + std::to_string(i); }

  // Everything the checks compare, read through the program's own queries
  // on the global store (the working store or a past moment's copy).
  std::string shown() {
    std::ostringstream out;
    for (const MKey &k : model) {
      std::string cnt, total, v;
      DB->getValue(cnt, k.id, "cnt");
      DB->getValue(total, k.id, "total");
      out << "key " << k.id << " stock " << cnt << "/" << total << "\n";
      for (const auto &c : k.cabinets) {
        std::string ct, tl;
        DB->getLinkValue(ct, k.id, c.first, "ct");
        DB->getLinkValue(tl, k.id, c.first, "tl");
        out << " cabinet " << c.first << " " << ct << "/" << tl << "\n";
      }
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(k.id, 0, true));
      out << " status " << list->status << "\n";
      // The list keeps its own order (by date); the model compares the set.
      std::vector<std::string> lines;
      for (int32_t i = 0; i < list->count(); ++i) {
        const TOwnerInfo *e = list->entry(i);
        lines.push_back(holdingLine(e->ownerType, e->holderId, e->quantity, e->copyId, e->date, e->time, e->deadline,
                                    e->cabinetId));
      }
      std::sort(lines.begin(), lines.end());
      for (const auto &l : lines) out << l;
      out << " out " << countCopiesOut(k.id) << " lost " << countHoldingsOfType(k.id, owLost, true) << " defect "
          << countHoldingsOfType(k.id, owDamaged, true) << "\n";
      out << " held copies";
      for (int c = 0; c < 6; ++c)
        if (isCopyIdHeld(k.id, copyPool(c))) out << " " << copyPool(c);
      out << "\n engravings";
      TStringList embs;
      listKeyEngravings(k.id, &embs);
      std::set<std::string> sorted;
      for (int32_t i = 0; i < embs.Count(); ++i) sorted.insert(embs.Strings(i));
      for (const auto &e : sorted) out << " " << e;
      out << "\n";
    }
    {
      // The deadlines page: holdings due by a fixed day.
      std::unique_ptr<TOwnersInfoList> due(getDueHoldings(0, kDueLimit, ""));
      std::vector<std::string> rows;
      for (int32_t i = 0; i < due->count(); ++i) rows.push_back(due->entry(i)->guid);
      std::sort(rows.begin(), rows.end());
      out << "due";
      for (const auto &r : rows) out << " " << r;
      out << "\n";
    }
    for (int64_t h : holders()) {
      // The holder's keys as the holder's page lists them.
      std::unique_ptr<TDoneTransfersList> done(doneTransfersOfOwner(h, false));
      std::vector<std::string> rows;
      for (int32_t i = 0; i < done->count(); ++i)
        rows.push_back(std::to_string(done->transfer(i)->itemId) + "/" + guidToText(done->transfer(i)->guid));
      std::sort(rows.begin(), rows.end());
      out << "holder " << h << ":";
      for (const auto &r : rows) out << " " << r;
      TItemList linked;
      DB->getLinkedIds(h, 4, &linked);
      std::set<int64_t> links(linked.begin(), linked.end());
      out << " links";
      for (int64_t l : links) out << " " << l;
      out << "\n";
    }
    return out.str();
  }

  static std::string modelText(const TModel &m, const std::vector<int64_t> &holderIds, int64_t leaving) {
    std::ostringstream out;
    for (const MKey &k : m) {
      out << "key " << k.id << " stock " << k.cnt << "/" << k.total << "\n";
      for (const auto &c : k.cabinets) out << " cabinet " << c.first << " " << c.second.first << "/" << c.second.second << "\n";
      out << " status " << rOk << "\n";
      int64_t outCount = 0, lost = 0, defect = 0;
      std::set<std::string> held;
      std::vector<std::string> lines;
      for (const MHolding &h : k.holdings) {
        lines.push_back(holdingLine(h.kind, h.holder, std::to_string(h.quantity), h.copyId, h.date, h.time,
                                    h.deadline, h.cabinet));
        if (h.kind >= owAPerson && h.kind <= owBunch) outCount += h.quantity;
        if (h.kind == owLost) lost += h.quantity;
        if (h.kind == owDamaged) defect += h.quantity;
        if (!h.copyId.empty()) held.insert(h.copyId);
      }
      std::sort(lines.begin(), lines.end());
      for (const auto &l : lines) out << l;
      out << " out " << outCount << " lost " << lost << " defect " << defect << "\n";
      out << " held copies";
      for (int c = 0; c < 6; ++c)
        if (held.count("N" + std::to_string(c))) out << " N" << c;
      out << "\n engravings";
      for (const auto &e : k.engravings) out << " " << e;
      out << "\n";
    }
    {
      // Due: a deadline by the day, or any copy but a lost one of a person
      // who leaves by then.
      std::vector<std::string> rows;
      for (const MKey &k : m)
        for (const MHolding &e : k.holdings)
          if ((!e.deadline.empty() && e.deadline <= packedDateToIsoStr(kDueLimit)) ||
              (e.holder == leaving && e.kind != owLost))
            rows.push_back(e.guid);
      std::sort(rows.begin(), rows.end());
      out << "due";
      for (const auto &r : rows) out << " " << r;
      out << "\n";
    }
    for (int64_t h : holderIds) {
      std::vector<std::string> rows;
      std::set<int64_t> links;
      for (const MKey &k : m)
        for (const MHolding &e : k.holdings)
          if (e.holder == h && (e.kind == owAPerson || e.kind == owBunch)) links.insert(k.id);
      // The holder's list runs over the linked keys: a copy the person lost
      // is listed while the person still holds a copy of that key.
      for (const MKey &k : m)
        for (const MHolding &e : k.holdings)
          if (e.holder == h && links.count(k.id)) rows.push_back(std::to_string(k.id) + "/" + guidToText(textToGuid(e.guid)));
      std::sort(rows.begin(), rows.end());
      out << "holder " << h << ":";
      for (const auto &r : rows) out << " " << r;
      out << " links";
      for (int64_t l : links) out << " " << l;
      out << "\n";
    }
    return out.str();
  }

  // The key's journal lines, as the model writes them.
  std::vector<std::string> journalOf(int64_t id) {
    std::vector<std::string> out;
    for (const auto &line : journal(4, id))
      out.push_back(item(line, "a") + " " + item(line, "cnt") + " " + item(line, "stock") + " " + item(line, "emb"));
    return out;
  }

  // ---- the model's side of a handover ----

  MKey &mkey(int64_t id) {
    for (MKey &k : model)
      if (k.id == id) return k;
    return model[0];
  }
  // The journal keeps a file per year of the handover's date and is read
  // year by year: a back-dated line stands among the lines of its year.
  void journalLine(MKey &k, TPackedDate date, int32_t action, int64_t quantity, const std::string &copy) {
    const std::string line = "Trans" + std::to_string(action) + " " + std::to_string(quantity) + " " +
                             std::to_string(k.cnt) + "/" + std::to_string(k.total) + " " +
                             (copy.empty() ? "<none>" : copy);
    auto at = k.journal.end();
    while (at != k.journal.begin() && (at - 1)->first > packedYear(date)) --at;
    k.journal.insert(at, {packedYear(date), line});
  }
  // A stock count: the journal line of today with the stock as now stored.
  void inventoryLine(MKey &k) {
    k.journal.emplace_back(packedYear(getTodayPacked()),
                           "Inv <none> " + std::to_string(k.cnt) + " / " + std::to_string(k.total) + " <none>");
  }
  static std::vector<std::string> linesOf(const MKey &k) {
    std::vector<std::string> out;
    for (const auto &l : k.journal) out.push_back(l.second);
    return out;
  }
  // The GUID of the holding just booked: the one the model does not know.
  std::string lastGuid(int64_t id) {
    std::set<std::string> known;
    for (const MHolding &h : mkey(id).holdings) known.insert(h.guid);
    std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(id, 0, true));
    for (int32_t i = 0; i < list->count(); ++i)
      if (!known.count(list->entry(i)->guid)) return list->entry(i)->guid;
    return std::string();
  }
  static std::string holdingLine(int32_t kind, int64_t holder, const std::string &quantity, const std::string &copy,
                                 const std::string &date, const std::string &time, const std::string &deadline,
                                 int64_t cabinet) {
    return " holding " + std::to_string(kind) + ":" + std::to_string(holder) + " x" + quantity + " copy=" + copy +
           " date=" + date + " time=" + time + " deadline=" + deadline + " cab=" + std::to_string(cabinet) + "\n";
  }
  static bool sameCopy(const std::string &a, const std::string &b) { return upperStr(a) == upperStr(b); }

  // ---- driving the page ----

  struct TRun {
    bool prepared = false;
    bool applied = false;
  };
  // Opens the handover as the keys page or the persons page opens it, fills
  // the fields as a user types them and applies with the given answers.
  TRun runPage(int32_t action, const std::vector<int64_t> &ids, int64_t holder, int64_t cab, const MHolding *from,
               int64_t quantity, const std::string &copy, const std::string &dateText,
               const std::string &deadlineText, std::deque<int> answers) {
    TRun run;
    TItemList list;
    for (int64_t id : ids) list.add(id);
    run.prepared = page.prepareTransfer(action, holder, cab, from ? from->date : "", "",
                                        from ? from->copyId : "", 0, &list, "", from ? from->guid : "");
    if (!run.prepared) return run;
    if (page.copyIdState == fsEditable) page.copyIdText = copy;
    if (!dateText.empty()) {
      page.dateChanged(dateText);
      page.dateExit();
    }
    if (!deadlineText.empty()) {
      page.deadlineChanged(deadlineText);
      page.deadlineExit();
    }
    if (ids.size() == 1) page.quantityChanged(std::to_string(quantity));
    page.receiptChecked = page.overviewChecked = page.sigPadChecked = false;
    ui.answers = std::move(answers);
    run.applied = page.apply();
    if (!run.applied) page.resetTransferPage();
    ui.answers.clear();
    return run;
  }

  TTransferPage page;
  TReceiptServices *savedReceipts = nullptr;
  int64_t person2 = 0, person3 = 0, cabinet2 = 0;
  TModel model;
};

std::string dateText(TPackedDate date, int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", packedDay(date), packedMonth(date), packedYear(date),
                hour, minute);
  return text;
}

// The time of day a handover "now" keeps in its holding.
std::string timeOfDay(double moment) {
  int h = 0, mi = 0, s = 0, ms = 0;
  decodeTime(moment, h, mi, s, ms);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
  return text;
}

TEST_F(HandoverModelTest, RandomHandoversAgreeWithTheModelNowAndInThePast) {
  // An hour ahead of UTC: the time-travel months are UTC months, the
  // handover dates and the journal's years local ones.
  env.utcOffsetHours = 1;
  const std::string travel = folder + "TimeTravel/";
  // Late on New Year's Eve: the run crosses into a new month and year.
  env.localNow = encodeDateTime(2026, 12, 31, 21, 0, 0, 0);
  attachTimebackLog(DB, travel);
  DB->saveMonthlySnapshotIfMissing();
  ASSERT_EQ(shown(), modelText(model, holders(), person2));

  std::mt19937 rng(20261216);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::mt19937 countRng(20261217);
  auto countDraw = [&] { return static_cast<uint32_t>(countRng()); };
  std::vector<std::pair<double, TModel>> history;
  const TModel initial = model;
  int illegal = 0, legal = 0;

  for (int step = 0; step < 300; ++step) {
    // The clock: often the same moment or the same second, else minutes on.
    switch (pick(4)) {
      case 0: break;
      case 1: env.localNow += 0.4 / 86400.0; break;
      default: env.localNow += (1 + pick(40)) / 1440.0; break;
    }
    const TPackedDate today = getTodayPacked();
    const std::string nowTime = timeOfDay(env.localNow);
    ui.entries.clear();
    const TModel before = model;
    const int kind = pick(14);
    const int ki = pick(3);
    MKey &k = model[ki];
    bool expectDone = true;
    std::string what;

    // A typed, back-dated handover date now and then, else "now".
    std::string typedDate;
    TPackedDate date = today;
    std::string entryTime = nowTime;
    if (pick(5) == 0) {
      date = dateTimeToPacked(packedToDateTime(today) - pick(3));
      const int hour = 6 + pick(10), minute = pick(60);
      typedDate = dateText(date, hour, minute);
      char hm[8];
      std::snprintf(hm, sizeof hm, "%02d:%02d", hour, minute);
      entryTime = hm;
    }

    if (kind <= 2) {
      // Issue to a person or the bunch, maybe of a copy already out, maybe
      // to the deactivated person, maybe with a deadline before the date.
      const int64_t holder = holders()[pick(4)];
      const int64_t quantity = 1 + pick(3);
      const int64_t cab = ki == 0 && pick(3) == 0 ? cabinet2 : cabinet;
      const std::string copy = pick(2) ? copyPool(pick(6)) : "";
      std::string deadlineText;
      TPackedDate deadline = 0;
      if (pick(3) == 0) {
        deadline = dateTimeToPacked(packedToDateTime(date) + pick(40) - 5);
        deadlineText = dateText(deadline, 0, 0).substr(0, 10);
      }
      std::deque<int> answers;
      int questions = 0;
      bool accepted = true;
      auto ask = [&](bool yes) {
        ++questions;
        answers.push_back(yes ? mrYes : mrCancel);
        if (!yes) accepted = false;
      };
      if (holder == person3) {
        accepted = false;  // refused with a message before any question
      } else {
        bool held = false;
        for (const MHolding &h : k.holdings) held |= !copy.empty() && sameCopy(h.copyId, copy);
        if (held) ask(pick(2) == 0);
        if (accepted && deadline > 0 && deadline < date) ask(pick(2) == 0);
        if (accepted && k.cnt - quantity < 0) ask(pick(2) == 0);
      }
      what = "issue " + std::to_string(quantity) + " of " + std::to_string(k.id) + " copy " + copy + " to " +
             std::to_string(holder);
      const TRun run = runPage(2, {k.id}, holder, cab, nullptr, quantity, copy, typedDate, deadlineText, answers);
      ASSERT_TRUE(run.prepared) << what;
      EXPECT_EQ(static_cast<int>(ui.texts("question").size()), questions) << what;
      expectDone = accepted;
      EXPECT_EQ(run.applied, expectDone) << what;
      if (expectDone) {
        k.cnt -= quantity;
        k.cabinets[cab].first -= quantity;
        MHolding h;
        h.kind = holder == bunch ? owBunch : owAPerson;
        h.holder = holder;
        h.quantity = quantity;
        h.copyId = copy;
        h.date = iso(date);
        h.time = entryTime;
        h.deadline = iso(deadline);
        h.cabinet = cab;
        h.guid = lastGuid(k.id);
        k.holdings.push_back(h);
        if (!copy.empty()) k.engravings.insert(copy);
        journalLine(k, date, 2, quantity, copy);
      }
    } else if (kind == 3) {
      // Issue of one copy each of all three keys to a person.
      const int64_t holder = pick(2) ? person : person2;
      std::deque<int> answers;
      bool below = false;
      for (const MKey &m : model) below |= m.cnt - 1 < 0;
      bool accepted = true;
      if (below) {
        accepted = pick(2) == 0;
        answers.push_back(accepted ? mrYes : mrCancel);
      }
      what = "issue of all keys to " + std::to_string(holder);
      const TRun run = runPage(2, {key, key2, key3}, holder, cabinet, nullptr, 1, "", typedDate, "", answers);
      ASSERT_TRUE(run.prepared) << what;
      expectDone = accepted;
      EXPECT_EQ(run.applied, expectDone) << what;
      if (expectDone) {
        for (MKey &m : model) {
          m.cnt -= 1;
          m.cabinets[cabinet].first -= 1;
          MHolding h;
          h.kind = owAPerson;
          h.holder = holder;
          h.quantity = 1;
          h.date = iso(date);
          h.time = entryTime;
          h.cabinet = cabinet;
          h.guid = lastGuid(m.id);
          m.holdings.push_back(h);
          journalLine(m, date, 2, 1, "");
        }
      }
    } else if (kind <= 8) {
      // Return (3), loss (5) or find (6) of a holding: a part of it, all of
      // it, more than it holds, or a holding that is gone meanwhile.
      const int32_t action = kind <= 5 ? 3 : kind <= 7 ? 5 : 6;
      std::vector<size_t> candidates;
      for (size_t i = 0; i < k.holdings.size(); ++i) {
        const OwnerType t = k.holdings[i].kind;
        if (action == 3 ? (t == owAPerson || t == owBunch) : action == 5 ? t == owAPerson : t == owLost)
          candidates.push_back(i);
      }
      const bool stale = candidates.empty() || pick(8) == 0;
      MHolding from;
      size_t index = 0;
      if (stale) {
        // A holding that was there once: its GUID is gone.
        from.kind = action == 6 ? owLost : owAPerson;
        from.holder = person;
        from.quantity = 1;
        from.guid = "{00000000-0000-0000-0000-00000000000" + std::to_string(step % 10) + "}";
        from.date = iso(today);
      } else {
        index = candidates[pick(static_cast<int>(candidates.size()))];
        from = k.holdings[index];
      }
      const int choice = pick(6);
      const int64_t quantity = choice == 0 ? from.quantity + 1 : choice <= 2 ? from.quantity : 1 + pick(static_cast<int>(from.quantity));
      const int64_t cab = ki == 0 && pick(3) == 0 ? cabinet2 : cabinet;
      std::string deadlineText;
      TPackedDate deadline = 0;
      if (action == 5 && pick(2) == 0) {
        deadline = dateTimeToPacked(packedToDateTime(date) + 1 + pick(30));
        deadlineText = dateText(deadline, 0, 0).substr(0, 10);
      }
      what = "action " + std::to_string(action) + " of " + std::to_string(quantity) + " of " +
             std::to_string(k.id) + (stale ? " from a holding that is gone" : " from " + from.guid + " x" +
                                                                                  std::to_string(from.quantity));
      // A stock below 0 that stays below 0 with the copies back is asked about.
      std::deque<int> answers;
      bool accepted = true;
      if (action != 5 && k.cnt + quantity < 0) {
        accepted = pick(2) == 0;
        answers.push_back(accepted ? mrYes : mrCancel);
      }
      const int32_t returnsBefore = rememberedReturnsList()->count();
      const TRun run = runPage(action, {k.id}, from.holder, cab, &from, quantity, "", typedDate, deadlineText, answers);
      ASSERT_TRUE(run.prepared) << what;
      EXPECT_EQ(ui.texts("question").size(), answers.size()) << what;
      expectDone = accepted && !stale && quantity <= from.quantity;
      // A holding that is gone or holds too few is found out when the order
      // runs: the page is closed then all the same, with the refusal shown.
      EXPECT_EQ(run.applied, accepted) << what;
      if (action == 3) {
        // What came back is remembered for the return receipt.
        TDoneTransfersList *returned = rememberedReturnsList();
        EXPECT_EQ(returned->count(), returnsBefore + (expectDone ? 1 : 0)) << what;
        if (expectDone && returned->count() > 0) {
          const TDoneTransfer *t = returned->transfer(returned->count() - 1);
          EXPECT_EQ(t->itemId, k.id);
          EXPECT_EQ(t->quantity, quantity);
          EXPECT_EQ(t->copyId, from.copyId);
          EXPECT_EQ(t->cabinetId, cab);
        }
      }
      if (expectDone) {
        MHolding &h = k.holdings[index];
        h.quantity -= quantity;
        if (action == 6) h.cabinet = cab;
        const MHolding was = h;
        if (h.quantity == 0) k.holdings.erase(k.holdings.begin() + static_cast<long>(index));
        if (action == 3 || action == 6) {
          k.cnt += quantity;
          k.cabinets[cab].first += quantity;
        } else {
          MHolding lost;
          lost.kind = owLost;
          lost.holder = was.holder;
          lost.quantity = quantity;
          lost.copyId = was.copyId;
          lost.date = iso(date);
          lost.time = entryTime;
          lost.deadline = iso(deadline);
          lost.guid = lastGuid(k.id);
          k.holdings.push_back(lost);
        }
        journalLine(k, date, action, quantity, from.copyId);
      }
    } else if (kind == 9) {
      // Defect from a cabinet.
      const int64_t quantity = 1 + pick(2);
      const int64_t cab = ki == 0 && pick(3) == 0 ? cabinet2 : cabinet;
      const std::string copy = pick(3) == 0 ? copyPool(pick(6)) : "";
      bool accepted = true;
      std::deque<int> answers;
      if (k.cnt - quantity < 0) {
        accepted = pick(2) == 0;
        answers.push_back(accepted ? mrYes : mrCancel);
      }
      what = "defect " + std::to_string(quantity) + " of " + std::to_string(k.id);
      const TRun run = runPage(4, {k.id}, 0, cab, nullptr, quantity, copy, typedDate, "", answers);
      ASSERT_TRUE(run.prepared) << what;
      expectDone = accepted;
      EXPECT_EQ(run.applied, expectDone) << what;
      if (expectDone) {
        k.cnt -= quantity;
        k.cabinets[cab].first -= quantity;
        k.cabinets[cab].second -= quantity;
        MHolding h;
        h.kind = owDamaged;
        h.quantity = quantity;
        h.copyId = copy;
        h.date = iso(date);
        h.time = entryTime;
        h.cabinet = cab;
        h.guid = lastGuid(k.id);
        k.holdings.push_back(h);
        journalLine(k, date, 4, quantity, copy);
      }
    } else if (kind == 13) {
      // The deadline editor of a holding: a new deadline and copy id, or
      // none; now and then on a holding that is gone meanwhile.
      const bool gone = k.holdings.empty() || pick(6) == 0;
      std::unique_ptr<TOwnerInfo> holding;
      size_t index = 0;
      if (gone) {
        holding = std::make_unique<TOwnerInfo>();
        holding->itemId = k.id;
        holding->ownerType = owAPerson;
        holding->holderId = person;
        holding->quantity = "1";
        holding->guid = "{00000000-0000-0000-0000-0000000000ee}";
      } else {
        index = static_cast<size_t>(pick(static_cast<int>(k.holdings.size())));
        std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(k.id, 0, true));
        const TOwnerInfo *entry = TOwnersInfoList::findByGuid(list.get(), k.holdings[index].guid);
        ASSERT_NE(entry, nullptr);
        holding.reset(TOwnerInfo::clone(entry));
      }
      TPackedDate deadline = 0;
      if (pick(3)) deadline = dateTimeToPacked(packedToDateTime(today) + pick(20) - 3);
      const std::string copy = pick(2) ? copyPool(pick(6)) : "";
      what = "deadline " + iso(deadline) + " copy " + copy + (gone ? " of a holding that is gone" : "");
      TFristEdSaveResult saved = fsStayOpen;
      fristEdDialogRunner = [&](const TOwnerInfo &h, const TFristEdFields &) {
        saved = saveKeyPossession(h, copy, deadline ? dateText(deadline, 0, 0).substr(0, 10) : "", "");
        return saved == fsSaved ? mrOk : mrCancel;
      };
      EXPECT_EQ(editKeyPossession(holding.get()), !gone) << what;
      fristEdDialogRunner = nullptr;
      EXPECT_EQ(saved, gone ? fsGone : fsSaved) << what;
      expectDone = !gone;
      if (!gone) {
        k.holdings[index].deadline = iso(deadline);
        k.holdings[index].copyId = copy;
      }
    } else if (kind == 12) {
      // Everything a holder holds of a key taken back at once (the persons
      // page); a lost copy stays lost.
      const int64_t holder = holders()[pick(4)];
      what = "return all of " + std::to_string(k.id) + " from " + std::to_string(holder);
      // In the order of the key's list, each to the cabinet it came from.
      std::vector<std::string> order;
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(k.id, holder, true));
      for (int32_t i = 0; i < list->count(); ++i) order.push_back(list->entry(i)->guid);
      EXPECT_TRUE(returnItemOfOwner(k.id, holder, "", 0)) << what;
      for (const std::string &guid : order)
        for (size_t i = 0; i < k.holdings.size(); ++i) {
          const MHolding h = k.holdings[i];
          if (h.guid != guid || (h.kind != owAPerson && h.kind != owBunch)) continue;
          k.holdings.erase(k.holdings.begin() + static_cast<long>(i));
          k.cnt += h.quantity;
          k.cabinets[h.cabinet].first += h.quantity;
          journalLine(k, today, 3, h.quantity, h.copyId);
          break;
        }
    } else if (kind == 10) {
      // A defect revoked, from the defect entry; or one revoked already.
      std::vector<size_t> candidates;
      for (size_t i = 0; i < k.holdings.size(); ++i)
        if (k.holdings[i].kind == owDamaged) candidates.push_back(i);
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(k.id, 0, true));
      if (candidates.empty()) {
        // An entry read earlier whose defect another step revoked meanwhile.
        TOwnerInfo gone;
        gone.itemId = k.id;
        gone.ownerType = owDamaged;
        gone.quantity = "1";
        gone.cabinetId = cabinet;
        gone.guid = "{00000000-0000-0000-0000-0000000000ff}";
        what = "revoke a defect that is gone";
        EXPECT_FALSE(revokeDefect(&gone, "")) << what;
        expectDone = false;
      } else {
        const size_t index = candidates[pick(static_cast<int>(candidates.size()))];
        const MHolding h = k.holdings[index];
        TOwnerInfo *entry = TOwnersInfoList::findByGuid(list.get(), h.guid);
        ASSERT_NE(entry, nullptr);
        what = "revoke defect " + h.guid;
        EXPECT_TRUE(revokeDefect(entry, "")) << what;
        k.holdings.erase(k.holdings.begin() + static_cast<long>(index));
        k.cnt += h.quantity;
        k.cabinets[h.cabinet].first += h.quantity;
        k.cabinets[h.cabinet].second += h.quantity;
        journalLine(k, today, 7, h.quantity, h.copyId);
      }
    } else {
      // A delivery into a cabinet.
      const int64_t quantity = 1 + pick(3);
      const int64_t cab = ki == 0 && pick(2) == 0 ? cabinet2 : cabinet;
      what = "delivery of " + std::to_string(quantity) + " of " + std::to_string(k.id);
      std::deque<int> answers;
      if (k.cnt + quantity < 0) {
        expectDone = pick(2) == 0;
        answers.push_back(expectDone ? mrYes : mrCancel);
      }
      const TRun run = runPage(1, {k.id}, 0, cab, nullptr, quantity, "", typedDate, "", answers);
      ASSERT_TRUE(run.prepared) << what;
      EXPECT_EQ(run.applied, expectDone) << what;
      if (expectDone) {
        k.cnt += quantity;
        k.total += quantity;
        k.cabinets[cab].first += quantity;
        k.cabinets[cab].second += quantity;
        journalLine(k, date, 1, quantity, "");
      }
    }

    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    if (expectDone) {
      ++legal;
    } else {
      ++illegal;
      // Refused: told, and nothing changed.
      EXPECT_FALSE(ui.entries.empty());
      EXPECT_EQ(modelText(model, holders(), person2), modelText(before, holders(), person2));
    }
    EXPECT_FALSE(DB->hasWriteLock());
    EXPECT_FALSE(page.isOpen());
    ASSERT_EQ(shown(), modelText(model, holders(), person2));

    // Now and then a stock count, drawn apart so that the handovers keep
    // their own draws: the dialog sets the available count of one key; a
    // counting list moves the total of each key whose count differs by the
    // same difference. Neither touches holdings or cabinet counts.
    if (countDraw() % 6 == 0) {
      SCOPED_TRACE("count after step " + std::to_string(step));
      ui.entries.clear();
      if (countDraw() % 2 == 0) {
        MKey &c = model[countDraw() % 3];
        const int64_t counted = countDraw() % 13;
        const char *remarks[] = {"", "gezählt", "Schrank B, oben", "\"fehlt\""};
        ASSERT_EQ(saveStockCount(c.id, std::to_string(counted), remarks[countDraw() % 4]), scSaved);
        c.cnt = counted;
        inventoryLine(c);
      } else {
        std::unique_ptr<TTable> list(buildInventoryTable());
        for (int32_t r = 1; r < list->count(); ++r)
          for (MKey &c : model) {
            std::string text;
            DB->getDisplayText(text, c.id);
            if (list->row(r)->getCellText(1) != text) continue;
            // No figure, the stored one (none is counted below 0), or a
            // figure counted anew.
            const uint32_t choice = countDraw() % 3;
            if (choice == 0) break;
            const int64_t counted = choice == 1 ? std::max<int64_t>(c.cnt, 0) : int64_t(countDraw() % 13);
            list->row(r)->setCellText(3, std::to_string(counted));
            if (counted != c.cnt) {
              c.total += counted - c.cnt;
              c.cnt = counted;
              inventoryLine(c);
            }
          }
        const std::string file = tempPath("count-" + std::to_string(step) + ".csv").string();
        ASSERT_TRUE(exportTableToSpreadsheet(list.get(), 0, 0, file, sfByExtension));
        ui.answers = {mrYes};
        const bool booked = importInventoryFile(file);
        const bool anyFigure = [&] {
          for (int32_t r = 1; r < list->count(); ++r)
            if (!list->row(r)->getCellText(3).empty()) return true;
          return false;
        }();
        EXPECT_EQ(booked, anyFigure) << ::testing::PrintToString(ui.texts());
        ui.answers.clear();
      }
      EXPECT_FALSE(DB->hasWriteLock());
      ASSERT_EQ(shown(), modelText(model, holders(), person2));
    }
    if (step % 20 == 0 || step == 299)
      for (const MKey &m : model) ASSERT_EQ(journalOf(m.id), linesOf(m)) << m.id;
    history.emplace_back(sysNowUTC(), model);
  }
  EXPECT_GT(illegal, 30);
  EXPECT_GT(legal, 150);

  // The past moments, as a time-travel instance shows them.
  auto expectedAt = [&](double moment) {
    const TModel *state = &initial;
    for (const auto &[when, after] : history)
      if (when <= moment) state = &after;
    return *state;
  };
  const double second = 1.0 / 86400.0;
  std::vector<double> targets;
  for (size_t i = 0; i < history.size(); i += 7) targets.push_back(history[i].first);
  for (size_t i = 1; i < history.size(); ++i)
    if (monthKeyOf(history[i].first) != monthKeyOf(history[i - 1].first)) {
      // Around the first change of the new month: before it, on it, just
      // after it, and the last change of the month before.
      targets.push_back(history[i - 1].first);
      targets.push_back(history[i].first - second);
      targets.push_back(history[i].first);
      targets.push_back(history[i].first + second);
    }
  // Inside a second that saw several changes.
  for (size_t i = 1; i < history.size(); ++i)
    if (history[i].first > history[i - 1].first && history[i].first - history[i - 1].first < second) {
      targets.push_back(history[i - 1].first);
      targets.push_back(history[i].first);
    }
  targets.push_back(history.back().first + 60 * second);
  ASSERT_TRUE(std::filesystem::exists(travel + "2027/2027-01.qda"));
  TMiniDB *working = DB;
  for (double target : targets) {
    // The copy the time-travel instance is started on.
    std::string snapshot;
    ASSERT_EQ(snapshotFileForTime(target, snapshot), 0) << target;
    auto tt = std::make_unique<TMiniDB>();
    ASSERT_TRUE(tt->openFile(snapshot, "Vaultra")) << snapshot;
    tt->saveState = 4;
    tt->autoSave = false;
    ASSERT_TRUE(tt->replayOwnJournal(target, true, nullptr, nullptr));
    tt->journalSuppressedId = journalSuppressAll;
    DB = tt.get();
    const std::string got = shown();
    DB = working;
    EXPECT_EQ(got, modelText(expectedAt(target), holders(), person2)) << "moment " << target;
  }
}

}  // namespace
