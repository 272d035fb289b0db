// The report cycle: read the POS window, spool every sale line and correction, upload the coupon
// master, flush the spool, send the corrections and end with the heartbeat.
#include "engine/AgentEngine.h"

#include "common/JsonText.h"
#include "common/Text.h"
#include "engine/AgentSchema.h"
#include "platform/Clock.h"
#include "pos/AgentCancel.h"
#include "pos/AgentPos.h"
#include "pos/AgentReport.h"
#include "store/AgentLog.h"
#include "store/AgentSpool.h"
#include "store/SpoolNewest.h"

#include <exception>

namespace pavona {

namespace {

// The cycle's notices: the point-write one is a Stop notice and the rest are errors. The two POS
// notices and the point-write notice are logged by the caller with their marks stripped and then
// set with logNow false.
const TNotice kSpoolFullNote =
    TNotice::Error("⚠ 보관 공간이 찼습니다 — 수집을 멈췄습니다. 협회에 연락해 주세요.");
const TNotice kNoPointNote =
    TNotice::Error("협회 서버에서 이 점포를 아직 확인하지 못했습니다 — 확인되면 수집합니다.");
const TNotice kPosConnectNote = TNotice::Error("POS 에 연결하지 못했습니다 — 실적 보고가 멈춰 있습니다.");
const TNotice kPosReadNote = TNotice::Error("POS 를 읽지 못했습니다 — 실적 보고가 멈춰 있습니다.");
const TNotice kPointWriteNote =
    TNotice::Stop("⛔ 이 PC 의 보관함에 점포를 적지 못했습니다 — 디스크 공간과 폴더 권한을 "
                  "확인해 주세요. 수집과 보고를 멈췄습니다.");

// Rethrowing is the only way to inspect an exception_ptr: a std::exception yields its what(), and
// anything else yields the fixed fallback text.
std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "알 수 없는 오류";
    }
}

} // namespace

TDateTime TAgentEngine::CheckedWatermark(TDateTime now) {
    const TDateTime stored = FSpool->Watermark();
    const TDateTime since = FSpool->Since();
    // lost: a watermark of 0 or less while Since() is positive means a stamp was once written and
    // is now gone.
    const bool lost = stored <= 0 && since > 0;
    // The newest spooled sale is looked up only when the watermark is lost or lies after now;
    // otherwise 0 is passed to CheckWatermark.
    const TDateTime newest =
        lost || (stored > 0 && ToMSecs(stored) > ToMSecs(now)) ? NewestSpooledSale(FSpool->Dir(), now) : 0;
    const TWatermarkCheck check = CheckWatermark(stored, since, FCollectFrom, now, newest);
    // With no fault the stored value is returned unchanged; each fault kind builds its own error
    // notice naming ReadFrom.
    if (check.Fault == TWatermarkFault::None) return stored;
    std::string note;
    if (check.Fault == TWatermarkFault::Missing)
        note = "⚠ 보고 기준 시각을 읽지 못했습니다 — 파일이 없거나 잘못된 것 같습니다. 빠진 판매가 없도록 " +
               FormatStamp(check.ReadFrom) + "부터 다시 읽습니다.";
    else if (check.Fault == TWatermarkFault::AfterNow)
        note = "⚠ 보고 기준 시각(" + FormatStamp(stored) + ")이 지금(" + FormatStamp(now) +
               ")보다 뒤입니다 — PC 시계가 뒤로 돌아간 것 같습니다. 빠진 판매가 없도록 " +
               FormatStamp(check.ReadFrom) + "부터 다시 읽습니다.";
    else
        note = "⚠ 보고 기준 시각(" + FormatStamp(stored) +
               ")이 보고 시작보다 앞섭니다 — 파일이 잘못된 것 "
               "같습니다. " +
               FormatStamp(check.ReadFrom) + "부터 다시 읽습니다.";
    // The returned value is ReadFrom plus OverlapMinutes: with an overlap of 10 and ReadFrom 09:00
    // it returns 09:10, so the window opens at 09:00.
    SetNote(TNotice::Error(note));
    // The window starts its overlap before the watermark; reading must start at ReadFrom itself.
    return IncMinute(check.ReadFrom, TCollectParams{}.OverlapMinutes);
}

void TAgentEngine::CollectIfIdle() {
    // Publishes even when RunCycle skipped the cycle, so the view still gets the current state.
    RunCycle();
    Publish();
}

void TAgentEngine::RunCycle() {
    // A cycle never starts while a flush runs or after a stop was requested.
    if (!FFlushing && !FStopRequested) CollectAndSend();
}

void TAgentEngine::CollectAndSend() {
    try {
        // Any exception leaves through the catch below: an open batch is discarded, FFlushing and
        // the fingerprint are cleared, and the notice weighs NotStored.
        CollectAndSendSteps();
    } catch (...) {
        // An unexpected error must not end the resident agent: nothing of this cycle is kept,
        // the watermark stays, so the next tick reads the same window again.
        const std::string what = ErrorText(std::current_exception());
        // The guard is needed because the error may come before BeginBatch or after EndBatch.
        if (FSpool->Batching()) FSpool->DiscardBatch();
        FFlushing = false;
        FCurFp.clear();
        SetNote(TNotice::Error("⚠ 수집을 마치지 못했습니다 — " + what + " · 다음 주기에 다시 읽습니다."),
                TNoticeWeight::NotStored);
    }
}

void TAgentEngine::CollectAndSendSteps() {
    // Per-cycle state is reset first so nothing of the previous cycle leaks in; incomplete
    // settings end the cycle silently without marking it failed.
    FReportNote = {};
    FNoteWeight = TNoticeWeight::Other;
    FCycleFailed = false;
    FLoggedNote = {};
    FPosError.clear();
    FCurFp.clear();
    if (Trim(FSettings.Store).empty() || Trim(FSettings.Key).empty() || Trim(FSettings.PosConnStr).empty())
        return;

    // A full spool stops collecting but still flushes, since sending is what can free room.
    if (FSpool->Full()) {
        SetNote(kSpoolFullNote, TNoticeWeight::NotStored);
        FlushSales();
        return;
    }
    if (FPointId.empty()) {
        FCycleFailed = true;
        SetNote(kNoPointNote);
        return;
    }
    // A failed check means the point could not be written; that stops the cycle, as does a point
    // that differs.
    const Result<TPointCheck> point = FSpool->CheckPoint(FPointId);
    if (!point) {
        FCycleFailed = true;
        LogError("수집", StripMarks(kPointWriteNote.Text) + " " + point.Error());
        SetNote(kPointWriteNote, TNoticeWeight::Other, false);
        return;
    }
    if (!point.Value().Same) {
        FCycleFailed = true;
        SetNote(TNotice::Stop(
            Fmt("⛔ 이 PC 에 적힌 점포(%s)와 협회가 말하는 점포(%s)가 다릅니다 — 수집과 보고를 멈췄습니다. "
                "협회에 연락해 주세요.",
                Utf8Left(point.Value().Have, 8).c_str(), FPointLabel.c_str())));
        return;
    }

    const TDateTime now = Now();
    const TDateTime watermark = CheckedWatermark(now);
    TCollectParams params;
    params.CollectFrom = FCollectFrom;
    const Result<TCollectWindow> next = CollectWindow(params, now, watermark);
    // With no window to read, the cycle still flushes what is already spooled.
    if (!next) {
        FlushSales();
        return;
    }
    const TCollectWindow window = next.Value();

    std::vector<TRegisterSeen> registers;
    std::vector<TDayCount> dayCounts;
    {
        // The reader serves sales, cancels, returns, day counts and coupons; its scope ends before
        // the flush and heartbeat.
        TPosReader reader;
        reader.SetTimeouts(FPosLoginSec, FPosCommandSec);
        // On a failed connect the POS state becomes Failed, but spooled lines are still flushed.
        if (const Result<> connected = reader.Connect(FSettings.PosConnStr); !connected) {
            FPosError = connected.Error();
            LogError("POS", StripMarks(kPosConnectNote.Text) + " " + FPosError);
            SetNote(kPosConnectNote, TNoticeWeight::NotStored, false);
            FPosState = TPosState::Failed;
            FlushSales();
            return;
        }
        if (const Result<std::vector<TColumnInfo>> fingerprint = reader.Fingerprint()) {
            const std::vector<TColumnInfo>& columns = fingerprint.Value();
            std::vector<std::string> texts;
            texts.reserve(columns.size());
            for (const TColumnInfo& c : columns)
                texts.push_back(c.TableName + "\t" + c.ColumnName + "\t" + c.DataType + "\t" + c.Nullable);
            FCurFp = SchemaFingerprint(texts);
        }
        // Registers seen within 168 hours (7 days) before now; a failed read gives an empty list.
        registers = reader.LastSeenByRegister(IncMinute(now, -168 * 60)).ValueOr({});

        // Receipts are reported as their rows are read: a busy day is tens of thousands of rows,
        // never held all at once. Only the receipt being read is kept, in rows used again.
        const std::string day = SpoolDayOf(window, watermark);
        // receipt keeps its rows across receipts and is overwritten in place, so only the first
        // inReceipt entries belong to the current receipt.
        int failed = 0;
        TGoodsNames names;
        std::vector<TReturnRow> returns;
        std::vector<TSalesRow> receipt;
        std::size_t inReceipt = 0;
        std::exception_ptr reportFailure;
        // Reports rows [0, inReceipt) and adds their refused lines to failed; an empty receipt is
        // a no-op.
        const auto reportReceipt = [&] {
            if (inReceipt == 0) return;
            failed += ReportReceipt(receipt, 0, inReceipt, names, FSubsidyCodes, day, *FSpool, returns).Refused;
            inReceipt = 0;
        };
        const auto begin = [&] {
            // The batch reserves last window's row count times kUsualLineBytes. begin is also
            // handed to SalesLinesEach, and each call resets the counters, names and returns.
            FSpool->BeginBatch(FLastWindowRows * TSpool::kUsualLineBytes);
            failed = 0;
            names.clear();
            returns.clear();
            inReceipt = 0;
        };
        begin();
        const Result<std::int64_t> sales = reader.SalesLinesEach(
            window.FromT, window.ToT,
            [&](const TSalesRow& row) {
                // After a report error the remaining rows are ignored; the error is rethrown once
                // the read returns.
                if (reportFailure) return;
                try {
                    // Rows of one OrdCode must come together: for rows A, A, B, the two A rows are
                    // reported when B arrives.
                    if (inReceipt > 0 && row.Raw.OrdCode != receipt[0].Raw.OrdCode) reportReceipt();
                    AddGoodsName(names, row);
                    // The buffer grows only when every slot is in use; otherwise a slot left from
                    // an earlier receipt is reused.
                    if (inReceipt == receipt.size())
                        receipt.push_back(row);
                    else
                        receipt[inReceipt] = row;
                    ++inReceipt;
                } catch (...) {
                    // Not the POS's fault: it leaves the cycle as it would have without the read.
                    reportFailure = std::current_exception();
                }
            },
            begin);
        // A report error is checked before the read result, so it reaches CollectAndSend's catch
        // instead of counting as a POS failure.
        if (reportFailure) {
            FSpool->DiscardBatch();
            std::rethrow_exception(reportFailure);
        }
        if (!sales) {
            FSpool->DiscardBatch();
            FPosError = sales.Error();
            LogError("POS", StripMarks(kPosReadNote.Text) + " " + FPosError);
            SetNote(kPosReadNote, TNoticeWeight::NotStored, false);
            FPosState = TPosState::Failed;
            FlushSales();
            return;
        }
        // Only a complete read updates the row count, POS state and collect time, and then saves
        // the state.
        FLastWindowRows = static_cast<std::size_t>(sales.Value());
        FPosState = TPosState::Read;
        FLastCollectAt = now;
        SaveState();

        try {
            // The last receipt has no following row to trigger it, so it is reported here.
            reportReceipt();
            const TPriorMarks prior = LoadPriorMarks(FSpool->Dir());
            const TCorrectionResult cancels =
                ApplyCancels(reader, window.FromT, window.ToT, FSubsidyCodes, prior, *FSpool, now);
            if (!cancels.Note.Empty()) SetNote(cancels.Note);
            failed += cancels.Refused;
            const TCorrectionResult back = ApplyReturns(reader, returns, *FSpool, now);
            if (!back.Note.Empty()) SetNote(back.Note);
            failed += back.Refused;
        } catch (...) {
            FSpool->DiscardBatch();
            throw;
        }
        if (FStopRequested) {
            // Ending: nothing of this window is written, the watermark stays, the next start
            // reads the same window again.
            FSpool->DiscardBatch();
            return;
        }
        // EndBatch returns the lines it could not store, which are added to failed.
        failed += FSpool->EndBatch();

        // The stamps advance only when every line was stored; otherwise the same window is read
        // again next cycle.
        if (failed != 0) {
            SetNote(TNotice::Warning(Fmt("⚠ %d줄을 보관하지 못했습니다 — 다시 시도합니다.", failed)),
                    TNoticeWeight::NotStored);
        } else {
            // A stamp that cannot be written loses nothing (the window is read again and the
            // server drops the repeats), but the store must hear that its disk is failing.
            if (!FSpool->SetSinceOnce(window.FromT) || !FSpool->SetWatermark(window.ToT))
                SetNote(TNotice::Error("⚠ 보고 기준 시각을 저장하지 못했습니다 — 디스크 공간과 폴더 권한을 "
                                       "확인해 주세요. 같은 구간을 다시 읽습니다."));
            TDateTime since = FSpool->Since();
            // The last 3 full days are counted from Since(), or from the window's start when no
            // since-stamp exists yet.
            if (since <= 0) since = window.FromT;
            dayCounts = reader.DailyReportable(LastFullDays(3, since, window.ToT)).ValueOr({});
        }

        // Coupons are sent whenever the read yields any, even if lines failed; a failed read
        // yields none and nothing is sent.
        const std::vector<TCouponRow> coupons = reader.CouponMaster(window.FromT, window.ToT).ValueOr({});
        if (!coupons.empty()) {
            std::vector<std::string> items;
            items.reserve(coupons.size());
            for (const TCouponRow& c : coupons)
                items.push_back(CouponJson(TReportCoupon{c}));
            TReportResult r = MakeClient()->SendCoupons(FSettings.Store, UtcStamp(Now()), JsonArray(items));
            CheckAnswerAccounts(TReportKind::Coupons, items.size(), {}, r);
            if (!r.Ok) {
                // The detail is logged only when the answer carries one; the notice shows just the
                // error.
                if (!r.Detail.empty())
                    LogError("전송", "쿠폰 목록을 올리지 못했습니다 — " + r.Error + " [" + r.Detail + "]");
                FCycleFailed = true;
                SetNote(TNotice::Error("쿠폰 목록을 올리지 못했습니다 — " + r.Error));
            }
        }
    }

    // This order is fixed: flush, then corrections, then the heartbeat, which gets empty registers
    // or day counts when their reads failed or lines went unstored.
    FlushSales();
    SendPendingCorrections();
    SendStatusHeartbeat(registers, dayCounts);
    if (!FHoldNote.empty()) {
        // Held: nothing of the store's lines goes out until the association approves the POS.
        FCycleFailed = true;
        // Set directly rather than through SetNote, so the hold replaces even a graver notice of
        // this cycle.
        FReportNote = TNotice::Stop(FHoldNote);
    }
    // FCurFp is cleared here, at the start and in the catch, so it holds a value only while a
    // cycle runs.
    FCurFp.clear();
}

} // namespace pavona
