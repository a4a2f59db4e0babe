/*
 * Exercises the numbered copies of one key: creating, finding, retiring and reviving their
 * records, listing them and giving them hooks. The tests work on the fixture's key through DB, and
 * use a second store where a change has to show elsewhere. TUniquePiecesList joins the piece
 * records with the key's holdings and its list of engravings. A test that opens the store again
 * must point DB at the new one before its next check.
 */
#include "handover/UniquePiecesUnit.h"

#include "data/StockCountUnit.h"
#include "platform/Files.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class UniquePiecesTest : public HandoverTest {
 protected:
  // Writes the record and its link directly, without the lookup createOrGetPiece makes first, so a
  // test can set up two pieces of one key whose engravings differ only in case.
  int64_t pieceRecord(const std::string &emb) {
    int64_t piece = 0;
    change([&] {
      piece = DB->newRecord(classUniquePiece);
      DB->setValue(piece, "emb", emb);
      DB->link(piece, key, classUniquePiece, 4);
    });
    return piece;
  }
  std::vector<std::string> engravings(const TUniquePiecesList &list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(list.line(i)->engraving);
    return out;
  }
};

}  // namespace

TEST_F(UniquePiecesTest, CopiesSortByPaddedDigitRunsIgnoringCase) {
  TUniquePiecesList list;
  list.keyId = key;
  for (const char *e : {"10", "a10", "7", "A2", "08"}) ASSERT_NE(list.addEngraving(e, false), nullptr);
  EXPECT_EQ(list.addEngraving("", false), nullptr);
  EXPECT_EQ(list.addEngraving("7", false), list.line(2));  // an existing line is returned
  list.sortByEngraving();
  // Digit runs compare as if padded to one length: 7, 08 and 10 sort as 7, 8, 10, although plain
  // text order would put "7" last of the three. A2 comes before a10 because case is ignored and 2
  // is less than 10.
  EXPECT_EQ(engravings(list), (std::vector<std::string>{"7", "08", "10", "A2", "a10"}));
  EXPECT_EQ(list.findByEngraving("a2"), list.line(3));
  EXPECT_EQ(list.findByEngraving("x"), nullptr);
}

TEST_F(UniquePiecesTest, LookupPrefersTheExactEngravingThenTheLastCaseInsensitiveOne) {
  const int64_t lower = pieceRecord("ab");
  const int64_t upper = pieceRecord("AB");
  EXPECT_EQ(findPieceByEngraving(key, "AB"), upper);
  EXPECT_EQ(findPieceByEngraving(key, "ab"), lower);
  // Trimmed to "aB", this equals neither engraving exactly; both match without case, and the piece
  // made later wins.
  EXPECT_EQ(findPieceByEngraving(key, " aB "), upper);
  EXPECT_EQ(findPieceByEngraving(key, "  "), 0);
  EXPECT_EQ(findPieceByEngraving(0, "ab"), 0);
  // An existing active piece is returned without writing anything.
  const int32_t saves = DB->changeCount;
  EXPECT_EQ(createOrGetPiece(key, " ab "), lower);
  EXPECT_EQ(DB->changeCount, saves);
}

TEST_F(UniquePiecesTest, RetiredPieceStaysRetiredEverywhereAndIsRevivedByTheNextIssue) {
  const int64_t piece = createOrGetPiece(key, " 017 ");
  ASSERT_NE(piece, 0);
  EXPECT_EQ(value(piece, "emb"), "017");
  EXPECT_EQ(value(piece, "prc"), "4");
  EXPECT_EQ(value(piece, "prt"), std::to_string(key));
  EXPECT_TRUE(DB->isLinked(key, classUniquePiece, piece));
  // Puts the engraving on the key's own list; without it the empty list expected after retirePiece
  // would prove nothing.
  change([&] { updateKeyEngraving(key, "017", "", false); });

  retirePiece(key, "017");
  EXPECT_FALSE(isPieceActive(piece));
  TStringList embs;
  listKeyEngravings(key, &embs);
  EXPECT_EQ(embs.Count(), 0);
  // Another workstation and a fresh load read it as retired, links kept.
  TMiniDB *other = otherWorkstation();
  EXPECT_FALSE(other->isActive(piece));
  EXPECT_TRUE(other->isLinked(key, classUniquePiece, piece));
  ws1 = openStore();
  DB = ws1.get();
  EXPECT_FALSE(isPieceActive(piece));
  // The lookup by engraving still finds a retired piece. The issue below depends on that to revive
  // this record instead of making a second one.
  EXPECT_EQ(findPieceByEngraving(key, "017"), piece);

  // Nobody holds the copy: the retired piece gets no line of its own.
  {
    TUniquePiecesList list;
    list.loadForKey(key);
    EXPECT_EQ(list.count(), 0);
  }

  TTransferOrder issue = order(2, 1);
  issue.copyId = "017";
  ASSERT_TRUE(issue.execute());
  EXPECT_EQ(findPieceByEngraving(key, "017"), piece);
  EXPECT_TRUE(isPieceActive(piece));
  // One link shows that the issue reused the old record and added no duplicate.
  EXPECT_EQ(DB->countLinks(key, classUniquePiece), 1);
  other->reloadDB();
  EXPECT_TRUE(other->isActive(piece));
}

TEST_F(UniquePiecesTest, AStoredNineFromOlderFilesReadsAsRetired) {
  const int64_t piece = pieceRecord("5");
  std::string line;
  ASSERT_TRUE(DB->getRecordLine(piece, line));
  // Appends the field to the record's line in the file itself. The lambda reads the whole file
  // before writeFileBytes starts to write. The line must stand in the file exactly as
  // getRecordLine returned it, or find yields npos and replace throws.
  writeFileBytes(folder + "Data.qda", [&] {
    std::string file = readFileBytes(folder + "Data.qda");
    file.replace(file.find(line), line.size(), line + ",v=9");
    return file;
  }());
  ws1 = openStore();
  DB = ws1.get();
  EXPECT_FALSE(isPieceActive(piece));
  TUniquePiecesList list;
  list.keyId = key;
  EXPECT_EQ(list.addPiece(piece), nullptr);
  EXPECT_EQ(createOrGetPiece(key, "5"), piece);
  EXPECT_TRUE(isPieceActive(piece));
  EXPECT_EQ(value(piece, "v"), "");
}

TEST_F(UniquePiecesTest, LoadJoinsHoldingsPiecesAndEngravings) {
  std::string guid;
  // Two holdings with copy ids, one without; a retired copy still held.
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, 0, 0, "", "", "3", "", "", 0, ""));
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owBunch, bunch}, 2, 0, 0, "", "", "", "", "", 0, ""));
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owLost, person}, 1, 0, 0, "", "", "9", "", "", 0, ""));
  const int64_t three = createOrGetPiece(key, "3");
  const int64_t nine = createOrGetPiece(key, "9");
  const int64_t four = createOrGetPiece(key, "4");
  change([&] {
    // "9" is left out, so only its holding can bring it into the list; "12" has no piece record,
    // so only this entry can.
    for (const char *e : {"3", "4", "12"}) updateKeyEngraving(key, e, "", false);
  });
  retirePiece(key, "9");

  TUniquePiecesList list;
  ASSERT_TRUE(list.loadForKey(key));
  ASSERT_EQ(list.count(), 5);
  struct Line {
    std::string engraving;
    int64_t piece;
    int64_t holder;
  };
  // Holdings come first in the order they were made, then the piece nobody holds, then the
  // engraving without a piece. "3" occurs in all three sources and still gets one line. The
  // bunch's holding has no copy id, so its line has an empty engraving and piece 0.
  const std::vector<Line> expected = {{"3", three, person}, {"", 0, bunch}, {"9", nine, person}, {"4", four, 0},
                                      {"12", 0, 0}};
  for (int32_t i = 0; i < list.count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.line(i)->engraving, expected[i].engraving);
    EXPECT_EQ(list.line(i)->pieceId, expected[i].piece);
    EXPECT_EQ(list.line(i)->holderInfo ? list.line(i)->holderInfo->holderId : 0, expected[i].holder);
  }
  EXPECT_EQ(list.findByPiece(four), list.line(3));

  // A detached line outlives its list.
  std::unique_ptr<TUniquePieces_LineInfo> kept(static_cast<TUniquePieces_LineInfo *>(list.extractAt(0)));
  // Extracting hands the line to the caller, but its holder info must be detached too, before the
  // list is loaded again. Afterwards the line owns that info, and copyId stays readable.
  detachLineHolderInfo(kept.get());
  list.loadForKey(0);
  EXPECT_TRUE(kept->ownsHolderInfo);
  EXPECT_EQ(kept->holderInfo->copyId, "3");
}

TEST_F(UniquePiecesTest, PieceHooksFallBackToTheKeysHook) {
  const int64_t second = named(8, "Schrank B");
  const int64_t piece = createOrGetPiece(key, "1");
  change([&] { DB->setValue(key, "cabpos", "K7"); });
  // The cabinet is both input and output: 0 leaves the choice to the call, which can fill it in
  // while the key has a single cabinet.
  int64_t cabinetOut = 0;
  std::string hook;
  // The key's only cabinet: its own hook text.
  EXPECT_TRUE(getKeyHook(key, cabinetOut, hook));
  EXPECT_EQ(cabinetOut, cabinet);
  EXPECT_EQ(hook, "K7");
  // The piece without a hook inherits it.
  cabinetOut = 0;
  getPieceHookOrParent(piece, cabinetOut, hook);
  EXPECT_EQ(hook, "K7");
  ASSERT_TRUE(setPieceHook(piece, second, "B3"));
  EXPECT_TRUE(getPieceHook(piece, cabinetOut, hook));
  EXPECT_EQ(cabinetOut, second);
  EXPECT_EQ(hook, "B3");
  // Two cabinets: the link value of the asked one.
  change([&] {
    DB->link(key, second, 4, 8);
    DB->setLinkValue(key, second, "po", "B9");
  });
  cabinetOut = second;
  EXPECT_TRUE(getKeyHook(key, cabinetOut, hook));
  EXPECT_EQ(hook, "B9");
  // With two cabinets, 0 no longer identifies one, so the call fails instead of picking either.
  cabinetOut = 0;
  EXPECT_FALSE(getKeyHook(key, cabinetOut, hook));
  ASSERT_TRUE(setPieceHook(piece, 0, ""));
  TUniquePieces_LineInfo line;
  line.keyId = key;
  line.pieceId = piece;
  cabinetOut = second;
  // The flag decides whether the key's hook may stand in. With true, the piece without a hook gets
  // "B9" from the key's link to the asked cabinet; with false it reports its own empty hook and
  // still succeeds. Only a line without a piece fails then.
  EXPECT_TRUE(getLineHook(&line, true, cabinetOut, hook));
  EXPECT_EQ(hook, "B9");
  EXPECT_TRUE(getLineHook(&line, false, cabinetOut, hook));
  EXPECT_EQ(hook, "");
  line.pieceId = 0;
  EXPECT_FALSE(getLineHook(&line, false, cabinetOut, hook));
  EXPECT_FALSE(getPieceHook(0, cabinetOut, hook));
}

TEST_F(UniquePiecesTest, PieceHookRefusedWhileAnotherWorkstationEditsThePiece) {
  const int64_t piece = createOrGetPiece(key, "1");
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  // The file lock supplies the token the record lock needs. It is released again at once, so the
  // refusal below comes from the record lock alone.
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(piece, true, token, false));
  other->unlockDatabaseFile(token);
  EXPECT_FALSE(setPieceHook(piece, cabinet, "X"));
  EXPECT_TRUE(hooks.saw("other@otherhost"));
  EXPECT_EQ(DB->getFirstLinkedId(piece, 8), 0);
  EXPECT_FALSE(DB->hasWriteLock());
}

// A hook whose save does not reach the file is not reported set (the store
// said why); the piece stays locked until the save that writes the hook,
// and is free then, with the hook in the file.
TEST_F(UniquePiecesTest, APieceHookThatDidNotReachTheFileIsNotReportedSet) {
  const int64_t piece = createOrGetPiece(key, "1");
  TFsFaultPlan plan;
  plan.steps = fsStepLink;
  plan.failAt = 1;
  plan.persist = true;
  plan.err = EIO;
  fsSetFaultPlan(&plan);
  const bool set = setPieceHook(piece, cabinet, "H1");
  // The plan is a local variable and is set to persist, so it has to be removed before the flush
  // below, which must reach the file.
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_FALSE(set);
  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  EXPECT_TRUE(freeElsewhere(piece)) << "still locked after the save that wrote it";
  TMiniDB *other = ws2.get();
  std::string hook;
  other->getValue(hook, piece, "po");
  EXPECT_EQ(hook, "H1");
}

// While another program holds the data folder a retired piece cannot be
// revived: the blocked access is shown and the retired piece returned.
TEST_F(UniquePiecesTest, ARetiredPieceStaysRetiredWhileTheDataFolderIsHeldElsewhere) {
  const int64_t piece = createOrGetPiece(key, "4");
  retirePiece(key, "4");
  ASSERT_FALSE(isPieceActive(piece));
  TFsLockFile elsewhere;
  ASSERT_TRUE(elsewhere.open(folder + "Data.wpf", nullptr));
  // The lock lasts as long as this object, so it is still held during the attempt to revive the
  // piece.
  ASSERT_EQ(elsewhere.tryLock(true, nullptr), fsLocked);
  const int32_t saves = DB->changeCount;
  // The returned id is the same whether or not the revival worked; only isPieceActive tells the
  // difference.
  EXPECT_EQ(createOrGetPiece(key, "4"), piece);
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(27)));
  EXPECT_FALSE(isPieceActive(piece));
  EXPECT_EQ(DB->changeCount, saves);
}
