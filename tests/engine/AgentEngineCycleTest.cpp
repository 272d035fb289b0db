// The report cycle end to end: demo POS → spool → reference server, across server downtime,
// corrections, a schema hold, a changed point identity, missing settings, odd timer periods and
// errors raised inside a cycle.
#include "tests/engine/EngineFixture.h"

#include "common/Text.h"
#include "config/AgentSettings.h"
#include "engine/AgentSchema.h"
#include "store/AgentSpool.h"
#include "tools/demopos/DemoPos.h"

#include <set>
#include <stdexcept>

namespace pavona::test {
namespace {

// Fixture for whole report cycles: each test builds the POS it needs, registers the store on the
// reference server, saves settings, then drives the engine by hand while moving the fake clock
// between cycles.
class EngineCycleTest : public EngineTest {
  protected:
    // One day of demo sales on 2026-10-05; the clock stands at 00:30 the next morning.
    // Without cancels and returns unless asked: their notices would replace the send notices.
    demopos::TDemoSummary MakeDemoDay(int receipts, bool corrections = false) {
        demopos::TDemoOptions o;
        if (!corrections) o.FullCancelRate = o.PartialCancelRate = o.ReturnRate = 0;
        o.FirstDay = EncodeDate(2026, 10, 5);
        o.Days = 1;
        o.ReceiptsPerDay = receipts;
        // A failed generation is only an EXPECT, so the summary is still returned; callers then
        // check what it holds, e.g. that Days has one entry.
        const demopos::TDemoResult r = demopos::Generate(FPosPath, o);
        EXPECT_TRUE(r.Ok) << r.Error;
        return r.Summary;
    }
    // Negative minutes move the clock back, which the first test uses to set the clock behind the
    // watermark.
    void Later(int minutes) { FClock.Set(IncMinute(FClock.Now(), minutes)); }
};

// The server is down for the first two cycles, so lines only reach the spool; one cycle after the
// restart must deliver them all, with the server counting no duplicate and no rejection.
TEST_F(EngineCycleTest, ADayReachesTheServerExactlyOnceAlsoAfterTheServerWasDown) {
    const demopos::TDemoSummary demo = MakeDemoDay(120);
    ASSERT_EQ(demo.Days.size(), 1u);
    ASSERT_TRUE(AddStore()) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    engine->RefreshPolicy();
    ASSERT_EQ(engine->Snapshot().PolicyError, "");
    EXPECT_EQ(engine->Snapshot().PointLabel, "M7 솔빛마트");

    FServer->Stop();
    // Cycles run at 00:30 and 00:40; the clock ends at 00:50, yet the watermark checked below is
    // the first cycle's 00:30.
    for (int i = 0; i < 2; ++i) {
        engine->CollectIfIdle();
        EXPECT_TRUE(StartsWith(engine->Snapshot().Report.Text, "실적을 보내지 못했습니다 — "))
            << engine->Snapshot().Report.Text;
        Later(10);
    }
    EXPECT_EQ(engine->Snapshot().PosState, TPosState::Read);
    EXPECT_EQ(ToMSecs(Spool().Watermark()), ToMSecs(EncodeDateTime(2026, 10, 6, 0, 30, 0)));
    EXPECT_EQ(Spool().PendingDays(), (std::vector<std::string>{"2026-10-05"}));

    // A single cycle after the restart empties the pending day, so SentToday and Accepted both
    // equal the demo's reportable line count.
    ASSERT_TRUE(FServer->Restart()) << FServer->LastError();
    engine->CollectIfIdle();
    RefSummary sum = FServer->Summary(kStore);
    EXPECT_EQ(sum.Accepted, demo.Days[0].ReportableLines);
    EXPECT_EQ(sum.Duplicated, 0);
    EXPECT_EQ(sum.Rejected, 0);
    EXPECT_TRUE(Spool().PendingDays().empty());
    EXPECT_EQ(engine->Snapshot().SentToday, demo.Days[0].ReportableLines);
    EXPECT_GE(sum.Heartbeats, 1);

    // Later cycles find nothing new and send no line twice.
    Later(10);
    // RunOnce returns the one-line summary; with nothing new it reports the store as done, and
    // Accepted stays where it was.
    EXPECT_EQ(engine->RunOnce().Line,
              std::string("판 ") + kAgentVersion + " · 점포 M7 솔빛마트 · 보고를 마쳤다");
    sum = FServer->Summary(kStore);
    EXPECT_EQ(sum.Accepted, demo.Days[0].ReportableLines);
    EXPECT_EQ(sum.Duplicated, 0);

    // A clock set back behind the watermark pauses reading and says why in the log.
    Later(-120);
    engine->CollectIfIdle();
    EXPECT_NE(LogText().find("PC 시계가 뒤로 돌아간 것 같습니다"), std::string::npos) << LogText();
}

// Hand-built corrections whose expected outcome is known exactly: a full cancel, a partial cancel
// and a partial return, each against one receipt.
TEST_F(EngineCycleTest, CancelsAndAReturnBecomeVoidAmendAndVoid) {
    std::string error;
    ASSERT_TRUE(demopos::CreateEmpty(FPosPath, error)) << error;
    // Each receipt holds a goods line and a Kind 1 line on the same goods with coupon 7001, whose
    // negative price is the subsidy.
    auto receipt = [&](std::int64_t ord, int minute, std::int64_t goods, std::int64_t qty,
                       std::int64_t amount, std::int64_t subsidy) {
        demopos::TDemoReceipt r;
        r.OrdCode = ord;
        r.At = EncodeDateTime(2026, 10, 5, 10, minute, 0);
        demopos::TDemoLine g;
        g.Goods = goods;
        g.Qty = qty;
        g.Price = amount;
        demopos::TDemoLine d;
        d.Kind = 1;
        d.Goods = goods;
        d.Coupon = 7001;
        d.Price = -subsidy;
        r.Lines = {g, d};
        ASSERT_TRUE(demopos::AddReceipt(FPosPath, r, error)) << error;
    };
    // Receipts at 10:00, 10:05 and 10:10 carry subsidies of 1000, 600 and 900.
    receipt(900, 0, 512, 1, 5000, 1000);
    receipt(901, 5, 513, 1, 3000, 600);
    receipt(902, 10, 514, 3, 6000, 900);
    // Cancel lines carry Seq 1 for the goods and Seq 2 for the subsidy; all cancels fall at 15:00,
    // after the receipts.
    auto cancel = [&](std::int64_t code, std::int64_t ord, std::int64_t goods, std::int64_t amount,
                      std::int64_t subsidy) {
        demopos::TDemoCancel c;
        c.CancelCode = code;
        c.OrdCode = ord;
        c.At = EncodeDateTime(2026, 10, 5, 15, 0, 0);
        demopos::TDemoLine g;
        g.Seq = 1;
        g.Goods = goods;
        g.Price = amount;
        demopos::TDemoLine d;
        d.Seq = 2;
        d.Kind = 1;
        d.Goods = goods;
        d.Coupon = 7001;
        d.Price = -subsidy;
        c.Lines = {g, d};
        ASSERT_TRUE(demopos::AddCancel(FPosPath, c, error)) << error;
    };
    cancel(77, 900, 512, 5000, 1000); // the whole line
    cancel(78, 901, 513, 1000, 200);  // a third of it, with 200 of its subsidy
    // RegType 2 with Origin 902 links the return to the third receipt; a quantity of -1 at -2000
    // undoes one of its three units.
    demopos::TDemoReceipt ret;        // one of three returned
    ret.OrdCode = 950;
    ret.At = EncodeDateTime(2026, 10, 5, 16, 0, 0);
    ret.RegType = 2;
    ret.Origin = 902;
    demopos::TDemoLine back;
    back.Goods = 514;
    back.Qty = -1;
    back.Price = -2000;
    ret.Lines = {back};
    ASSERT_TRUE(demopos::AddReceipt(FPosPath, ret, error)) << error;

    ASSERT_TRUE(AddStore()) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    engine->RefreshPolicy();
    engine->CollectIfIdle();

    const RefSummary sum = FServer->Summary(kStore);
    // Three goods lines are accepted, and each of the three corrections is applied with none
    // skipped.
    EXPECT_EQ(sum.Accepted, 3);
    EXPECT_EQ(sum.CorrectionsApplied, 3);
    EXPECT_EQ(sum.CorrectionsSkipped, 0);
    EXPECT_EQ(sum.ReportedExecuted, 400); // 1000 voided, 600 amended to 400, 900 voided

    const TJsonNode requests = Seen("/api/agent/cancels");
    ASSERT_EQ(requests.Size(), 1u);
    // The recorded request keeps its body as a JSON string, so it is parsed a second time to reach
    // the cancels list.
    const TJsonNode list = TJsonNode::Parse(ReadJsonString(requests.At(0), "body")).Member("cancels");
    ASSERT_EQ(list.Size(), 3u);
    struct Want {
        const char* Key;
        const char* Kind;
        std::int64_t Corrected; // -1: no amount
        const char* Reason;
    } const want[] = {
        {"900:1", "void", -1, "POS 취소 #77"},
        {"901:1", "amend", 400, "POS 부분취소 #78"},
        {"902:1", "void", -1, "POS 부분반품 #950 — 남은 수량의 지원액을 가를 수 없어 줄 전체를 뺀다"},
    };
    // The list is expected in receipt order, 900, 901, then 902.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].Key);
        const TJsonNode c = list.At(i);
        EXPECT_EQ(ReadJsonString(c, "tx_key"), want[i].Key);
        EXPECT_EQ(ReadJsonString(c, "kind"), want[i].Kind);
        EXPECT_EQ(ReadJsonInt64(c, "corrected_discount_amount", -1), want[i].Corrected);
        EXPECT_EQ(ReadJsonString(c, "reason"), want[i].Reason);
    }
    // Applied corrections are marked: the next cycle sends none again.
    Later(10);
    // Clearing the record first means Seen counts only what the next cycle sends.
    ASSERT_TRUE(FServer->ClearReceived());
    engine->CollectIfIdle();
    EXPECT_EQ(Seen("/api/agent/cancels").Size(), 0u);
}

// The generated day with corrections; the three ASSERTs make sure each kind of correction is
// present, so the test cannot pass without corrections to send.
TEST_F(EngineCycleTest, GeneratedCancelsAndReturnsAreAllAppliedOnce) {
    const demopos::TDemoSummary demo = MakeDemoDay(200, true);
    ASSERT_FALSE(demo.FullyCancelled.empty());
    ASSERT_FALSE(demo.PartlyCancelled.empty());
    ASSERT_FALSE(demo.ReturnReceipts.empty());
    ASSERT_TRUE(AddStore()) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    engine->RefreshPolicy();
    engine->CollectIfIdle();
    const RefSummary sum = FServer->Summary(kStore);
    EXPECT_EQ(sum.Accepted, demo.Days[0].ReportableLines);
    EXPECT_GT(sum.CorrectionsApplied, 0);
    EXPECT_EQ(sum.CorrectionsSkipped, 0);
    std::vector<TSpoolEntry> waiting;
    // Corrections spool under the collection day (2026-10-06, the clock's day), not the sale day;
    // an empty pending list means each one was marked sent.
    ASSERT_TRUE(Spool().Pending("2026-10-06-cancel", waiting));
    EXPECT_TRUE(waiting.empty());

    // Reading the last minutes again brings no correction twice.
    Later(10);
    engine->CollectIfIdle();
    EXPECT_EQ(FServer->Summary(kStore).CorrectionsApplied, sum.CorrectionsApplied);
}

// Receipts are reported while the window is read. A goods name longer than the room the driver's
// blocks have makes it read the window again, value by value, after whole blocks were handed over:
// the lines, returns and corrections of the first pass must not stay in the batch beside the second.
TEST_F(EngineCycleTest, AWindowTheDriverReadsTwiceIsReportedOnce) {
    const demopos::TDemoSummary demo = MakeDemoDay(200, true);
    ASSERT_FALSE(demo.ReturnReceipts.empty());
    std::string error;
    // hex(zeroblob(1000)) gives 2000 '0' characters and replace turns them into 2000 '가', the name
    // of the goods on the last sale line (highest ord_code, then highest seq).
    ASSERT_TRUE(demopos::RunSql(FPosPath, R"SQL(
UPDATE goods SET goods_name = replace(hex(zeroblob(1000)), '0', '가')
 WHERE goods_code = (SELECT d.ordd_goods FROM Ord AS h JOIN Ordd AS d ON d.ordd_code = h.ord_code
                      WHERE d.ordd_kind = 0 ORDER BY h.ord_code DESC, d.ordd_seq DESC LIMIT 1);
)SQL",
                                error))
        << error;
    ASSERT_TRUE(AddStore()) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    engine->RefreshPolicy();
    engine->CollectIfIdle();
    // The re-read must still end in a read POS state, not an error.
    EXPECT_EQ(engine->Snapshot().PosState, TPosState::Read);

    // Every line once in the day file, the long name among them.
    const std::string dayFile = ReadFile(Spool().SpoolPath("2026-10-05"));
    // The key is the text before the first tab; as many distinct keys as lines means no line was
    // written twice.
    std::set<std::string> keys;
    std::int64_t lines = 0;
    for (const std::string& line : Split(dayFile, '\n')) {
        if (Trim(line).empty()) continue;
        ++lines;
        keys.insert(line.substr(0, line.find('\t')));
    }
    EXPECT_EQ(lines, demo.Days[0].ReportableLines);
    EXPECT_EQ(static_cast<std::int64_t>(keys.size()), lines);
    std::string longName;
    // The same 2000 characters the SQL wrote, so finding them proves the long name survived into
    // the day file.
    for (int i = 0; i < 2000; ++i)
        longName += "가";
    EXPECT_NE(dayFile.find(longName), std::string::npos);

    const RefSummary sum = FServer->Summary(kStore);
    EXPECT_EQ(sum.Accepted, demo.Days[0].ReportableLines);
    EXPECT_EQ(sum.Duplicated, 0);
    EXPECT_GT(sum.CorrectionsApplied, 0);
    EXPECT_EQ(sum.CorrectionsSkipped, 0);
    // Each line of the correction file must be distinct, so the first pass's corrections were
    // dropped before the second pass added its own.
    const std::string cancelFile = ReadFile(Spool().SpoolPath("2026-10-06-cancel"));
    std::set<std::string> corrections;
    std::int64_t correctionLines = 0;
    for (const std::string& line : Split(cancelFile, '\n')) {
        if (Trim(line).empty()) continue;
        ++correctionLines;
        corrections.insert(line);
    }
    EXPECT_GT(correctionLines, 0);
    EXPECT_EQ(static_cast<std::int64_t>(corrections.size()), correctionLines);
}

// The approved fingerprint, 64 'a' characters, differs from the POS's own, so sending is held;
// coupons still go out once and the status call carries the held fingerprint.
TEST_F(EngineCycleTest, AChangedPosSchemaHoldsSendingUntilTheAssociationApprovesIt) {
    const demopos::TDemoSummary demo = MakeDemoDay(30);
    ASSERT_TRUE(AddStore("pt-9", PolicyJson(std::string(64, 'a')))) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    engine->RefreshPolicy();
    engine->CollectIfIdle();
    EXPECT_EQ(engine->Snapshot().Report.Text, kHoldNotice);
    EXPECT_EQ(Seen("/api/agent/sales").Size(), 0u);
    EXPECT_EQ(Seen("/api/agent/coupons").Size(), 1u);
    const std::string held = Spool().Held();
    ASSERT_EQ(held.size(), 64u);
    const TJsonNode status = Seen("/api/agent/status");
    ASSERT_EQ(status.Size(), 1u);
    EXPECT_EQ(ReadJsonString(TJsonNode::Parse(ReadJsonString(status.At(0), "body")), "schema_fingerprint"),
              held);

    // Sales keep spooling while the hold lasts.
    std::string error;
    // A receipt at 00:25 on 2026-10-06, before the clock, so a second pending day appears while
    // the hold lasts.
    ASSERT_TRUE(
        demopos::AddReceiptAt(FPosPath, EncodeDateTime(2026, 10, 6, 0, 25, 0), 512, 4000, 7001, 500, error))
        << error;
    Later(10);
    engine->CollectIfIdle();
    EXPECT_EQ(engine->Snapshot().Report.Text, kHoldNotice);
    EXPECT_EQ(Seen("/api/agent/sales").Size(), 0u);
    EXPECT_EQ(Spool().PendingDays(), (std::vector<std::string>{"2026-10-05", "2026-10-06"}));

    // Approving the held fingerprint takes effect only after RefreshPolicy; the next cycle then
    // clears the hold and sends both days, the demo's lines plus the one added receipt.
    ASSERT_TRUE(FServer->SetPolicy(kStore, PolicyJson(held))) << FServer->LastError();
    engine->RefreshPolicy();
    Later(10);
    engine->CollectIfIdle();
    EXPECT_EQ(engine->Snapshot().HoldNote, "");
    EXPECT_EQ(Spool().Held(), "");
    EXPECT_TRUE(Spool().PendingDays().empty());
    EXPECT_EQ(FServer->Summary(kStore).Accepted, demo.Days[0].ReportableLines + 1);
}

// A store whose point identity changes on the server after a first successful run.
TEST_F(EngineCycleTest, AChangedPointIdentityStopsCollection) {
    const demopos::TDemoSummary demo = MakeDemoDay(10);
    ASSERT_TRUE(AddStore("pt-9")) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    // RunOnce alone, without RefreshPolicy, already sends the whole day.
    EXPECT_EQ(engine->RunOnce().Line,
              Fmt("판 %s · 점포 M7 솔빛마트 · 실적 %lld줄을 협회로 보냈습니다 (중복 0).", kAgentVersion,
                  static_cast<long long>(demo.Days[0].ReportableLines)));
    const TDateTime collected = engine->Snapshot().LastCollectAt;

    // Registering the same store and key again gives it a new name and point.
    ASSERT_TRUE(FServer->AddStore(kStore, kKey, "M8 새빛마트", "pt-10-changed", PolicyJson()));
    ASSERT_TRUE(FServer->ClearReceived());
    Later(10);
    // The second run stops before any request: no sales, no status, and LastCollectAt keeps the
    // first run's time.
    EXPECT_EQ(engine->RunOnce().Line,
              std::string("판 ") + kAgentVersion +
                  " · 점포 M8 새빛마트 · ⛔ 이 PC 에 적힌 점포(pt-9)와 협회가 말하는 "
                  "점포(M8 새빛마트)가 다릅니다 — 수집과 보고를 멈췄습니다. 협회에 연락해 주세요.");
    EXPECT_EQ(Seen("/api/agent/sales").Size(), 0u);
    EXPECT_EQ(Seen("/api/agent/status").Size(), 0u);
    EXPECT_EQ(ToMSecs(engine->Snapshot().LastCollectAt), ToMSecs(collected));
}

TEST_F(EngineCycleTest, MissingSettingsMakeNoNetworkCall) {
    ASSERT_TRUE(AddStore()) << FServer->LastError();
    // Settings saved without the POS connection, as the RunOnce line reports.
    SaveAgentSettings(false);
    ASSERT_TRUE(FServer->ClearReceived());
    auto engine = MakeEngine();
    EXPECT_EQ(engine->RunOnce().Line, "설정이 비었다 — 사업자번호 있음 · 인증키 있음 · POS 접속 없음");
    engine->CollectIfIdle();
    EXPECT_EQ(engine->Snapshot().Report.Text, "");
    EXPECT_EQ(Seen("").Size(), 0u);

    // "지금 보내기" with nothing to send says when it looked.
    EXPECT_EQ(engine->SendNow(), TNotice::Info("지금 확인했습니다 (00:30) — 새로 보낼 실적이 없습니다."));
    EXPECT_EQ(FView.Notices.back(), "지금 확인했습니다 (00:30) — 새로 보낼 실적이 없습니다.");
    EXPECT_EQ(FView.StatusRefreshes, 1);
}

// A collect period of 0 and a policy period of -5 fall back to 10 and 30 minutes, and both
// fallbacks are logged.
TEST_F(EngineCycleTest, ZeroOrNegativePeriodsFallBackToTheDefaultsAndAreLogged) {
    ASSERT_TRUE(AddStore()) << FServer->LastError();
    SaveAgentSettings();
    ASSERT_TRUE(WriteIniKey("timing", "collect_min", "0"));
    ASSERT_TRUE(WriteIniKey("timing", "policy_min", "-5"));
    auto engine = MakeEngine();
    struct Case {
        int Hour, Minute, WantMs;
    } const cases[] = {{10, 59, 600000}, {11, 0, 1800000}, {20, 59, 1800000}, {21, 0, 600000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Hour);
        FClock.Set(EncodeDateTime(2026, 10, 6, c.Hour, c.Minute, 0));
        EXPECT_EQ(engine->ReportTimerTick(), c.WantMs);
        // NextCollectAt must be exactly the returned period after the clock.
        EXPECT_EQ(ToMSecs(engine->Snapshot().NextCollectAt), ToMSecs(FClock.Now()) + c.WantMs);
    }
    EXPECT_EQ(engine->PolicyTimerTick(), 1800000);
    EXPECT_EQ(engine->Snapshot().PointId, "pt-9");
    const std::string log = LogText();
    EXPECT_NE(log.find("주의  수집  수집 주기 0분은 쓸 수 없어 기본 10분으로 합니다."), std::string::npos)
        << log;
    EXPECT_NE(log.find("주의  정책  정책 확인 주기 -5분은 쓸 수 없어 기본 30분으로 합니다."),
              std::string::npos)
        << log;
    // The timed cycle logs its notice: before the policy named the point, collection waits.
    EXPECT_NE(log.find("오류  수집  협회 서버에서 이 점포를 아직 확인하지 못했습니다"), std::string::npos)
        << log;
}

// An exception thrown from the view during a cycle or a policy refresh must become a notice and a
// log line while the engine keeps working.
TEST_F(EngineCycleTest, AnErrorInsideACycleOrARefreshDoesNotEndTheAgent) {
    MakeDemoDay(10);
    ASSERT_TRUE(AddStore()) << FServer->LastError();
    SaveAgentSettings();
    auto engine = MakeEngine();
    engine->RefreshPolicy();
    for (int i = 1; i <= 300; ++i) {
        const std::string key = "OLD:" + std::to_string(i);
        // 300 old lines on 2026-10-01 make the flush run in more than one batch, so the view is
        // called while Flushing is true.
        ASSERT_TRUE(Spool().Append("2026-10-01", key, SaleLinePayload(key)));
    }
    // The view fails between two batches of the flush, in the middle of the cycle.
    FView.OnRefresh = [](const TAgentSnapshot& s) {
        if (s.Flushing) throw std::runtime_error("창 처리 오류");
    };
    // The tick still returns the 10-minute period the clock's 00:30 calls for.
    EXPECT_EQ(engine->ReportTimerTick(), 600000);
    EXPECT_EQ(engine->Snapshot().Report.Text,
              "⚠ 수집을 마치지 못했습니다 — 창 처리 오류 · 다음 주기에 다시 읽습니다.");
    // Flushing is false again after the throw, so later cycles are not left looking mid-flush.
    EXPECT_FALSE(engine->Snapshot().Flushing);
    const std::string log = LogText();
    const std::string line = "오류  수집  수집을 마치지 못했습니다 — 창 처리 오류";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The first and last positions of the line are equal only if it was logged exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";

    FView.OnRefresh = nullptr;
    Later(10);
    engine->CollectIfIdle();
    // With the view behaving again, one cycle sends every line that was left pending.
    EXPECT_TRUE(Spool().PendingDays().empty());

    // A failing redraw of the target page inside a refresh is reported, not raised.
    ASSERT_TRUE(FServer->SetPolicy(kStore, PolicyJson("", "[7001]", "NH-2026-11")));
    struct TThrowingView : TRecordingView {
        void TargetsChanged(const TAgentSnapshot&) override { throw std::runtime_error("목록 오류"); }
    } throwing;
    // A second engine is built directly on a view whose TargetsChanged throws, so the policy
    // refresh inside RunOnce meets the error.
    TAgentEngine second(throwing);
    EXPECT_EQ(second.RunOnce().Line, "정책을 받지 못했다 — 정책을 처리하지 못했습니다 — 목록 오류");
}

} // namespace
} // namespace pavona::test
