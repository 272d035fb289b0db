// The POS reader: connection, the eleven read methods and the recorded statement runs.
#include "pos/AgentPos.h"

#include "common/Text.h"
#include "platform/Platform.h"
#include "pos/ConnString.h"
#include "store/AgentLog.h"

#include <chrono>
#include <map>
#include <type_traits>

namespace pavona {

namespace {

// Joins the numbers with commas and no spaces, e.g. {12, 7, 30} gives "12,7,30" and an empty list
// gives "". The result goes straight into statement text, and every caller returns before it can
// be given an empty list.
std::string JoinCodes(const std::vector<std::int64_t>& codes) {
    std::string out;
    for (std::int64_t c : codes) {
        if (!out.empty()) out += ",";
        out += std::to_string(c);
    }
    return out;
}

// Runs `body` and gives what it returns; any failure becomes the error text, with nothing of what
// was read before it.
template <typename F> auto Safely(F&& body) -> Result<std::invoke_result_t<F&>> {
    // The result type comes from what `body` returns when called as an lvalue, so each return path
    // of a lambda must give the same type. A void body becomes Done().
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            body();
            return Done();
        } else {
            return body();
        }
    } catch (const std::exception& e) {
        // Any standard exception, including one rethrown by RunQueryEach, reaches the caller only
        // as its message text.
        return Fail(e.what());
    } catch (...) {
        return Fail("POS 를 읽는 중 알 수 없는 오류가 났습니다.");
    }
}

} // namespace

// Pairs are built in parameter order, and Trim takes off the two spaces after the last pair. For
// example, p1 as a date-time and p2 as Int64 5 give "p1=<stamp>  p2=5". A query with no parameters
// gives "".
std::string ParamSummary(const TOdbcQuery& query) {
    std::string out;
    for (const TOdbcParam& p : query.Params()) {
        out += p.Name + "=";
        switch (p.Type) {
        case TOdbcParam::TType::DateTime:
            out += FormatStamp(p.DateTime);
            break;
        case TOdbcParam::TType::Int64:
            out += std::to_string(p.Int64);
            break;
        case TOdbcParam::TType::Text:
            out += p.Text;
            break;
        }
        out += "  ";
    }
    return Trim(out);
}

void RunQuery(TOdbcQuery& query, const std::string& name) {
    RunQueryEach(query, name, nullptr, nullptr);
}

void RunQueryEach(TOdbcQuery& query, const std::string& name,
                  const std::function<void(std::span<TOdbcValue> row)>& row, const std::function<void()>& restart) {
    // The summary is built before the run, so it is at hand for the record in the catch block as
    // well as after success.
    const std::string summary = ParamSummary(query);
    const auto start = std::chrono::steady_clock::now();
    // Uses steady_clock, so a change of the wall clock cannot skew the milliseconds. With a row
    // callback, the time also includes the work that callback does.
    const auto elapsed = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    };
    // A null `row`, as RunQuery passes, loads the whole result with Open. Otherwise rows go to the
    // callbacks through OpenEach.
    try {
        if (row)
            query.OpenEach(row, restart);
        else
            query.Open();
    } catch (const std::exception& e) {
        // A failed run is recorded with -1 rows, then rethrown so the caller's Safely turns it
        // into the error text.
        RecordQueryRun(name, query.Sql(), summary, e.what(), -1, elapsed());
        throw;
    }
    RecordQueryRun(name, query.Sql(), summary, "", static_cast<int>(query.RowCount()), elapsed());
}

// Only stores the values. The login wait applies at the next Connect and the command wait at the
// next Prepare, so already prepared queries keep their old timeout.
void TPosReader::SetTimeouts(int loginSec, int commandSec) {
    FLoginTimeoutSec = loginSec;
    FCommandTimeoutSec = commandSec;
}

// The old connection is closed first, so a failed Connect never leaves the previous database open.
// A connection string that cannot be translated fails before any driver call.
Result<> TPosReader::Connect(const std::string& connStr) {
    FConn.Close();
    const TConnTarget target = TranslateConnString(connStr);
    if (!target.Ok) return Fail(target.Error);
    // The dialect is set only after Open succeeds, so when Open throws, FDialect keeps its
    // previous value.
    Result<> opened = Safely([&] {
        FConn.Open(target.OdbcString, FLoginTimeoutSec);
        FDialect = DialectOfDbms(FConn.DbmsName());
    });
    // Closing again leaves the reader without a connection whichever step in the lambda failed,
    // including the dialect lookup.
    if (!opened) {
        FConn.Close();
        // The SQLite driver only says "connect failed"; the usual cause is a wrong path.
        if (target.Kind == TConnKind::Sqlite && !target.SqliteFile.empty() &&
            !platform::FileExists(target.SqliteFile))
            return Fail("POS 데이터베이스 파일이 없습니다: " + target.SqliteFile + " (" + opened.Error() +
                        ")");
    }
    // On success, and on any failure other than a missing SQLite file, the result of the open
    // attempt is returned unchanged.
    return opened;
}

// Each query gets the current command timeout and the statement text rewritten for the connected
// dialect. The query is returned by value and bound to FConn.
TOdbcQuery TPosReader::Prepare(const char* name, const std::string& sql) {
    TOdbcQuery q(FConn);
    q.SetTimeout(FCommandTimeoutSec);
    q.SetSql(DialectSql(FDialect, name, sql));
    return q;
}

// Each result row becomes four text fields in column order: table, column, data type and nullable.
Result<std::vector<TColumnInfo>> TPosReader::Fingerprint() {
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_FINGERPRINT, PosQuerySql(SQL_FINGERPRINT));
        RunQuery(q, SQL_FINGERPRINT);
        std::vector<TColumnInfo> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].TableName = q.Value(r, 0).AsText();
            rows[r].ColumnName = q.Value(r, 1).AsText();
            rows[r].DataType = q.Value(r, 2).AsText();
            rows[r].Nullable = q.Value(r, 3).AsText();
        }
        return rows;
    });
}

namespace {

// A text into a string that keeps its room from the row before.
void AssignText(std::string& to, const TOdbcValue& v) {
    // When the value is already text, assign copies it into the existing buffer and keeps its
    // capacity. Other kinds go through AsText.
    if (v.Kind == TOdbcValue::TKind::Text)
        to.assign(v.Text);
    else
        to = v.AsText();
}

// Columns 0 to 16 are read by position, so this mapping must follow the column order of the sales
// statement.
void FillSalesRow(std::span<TOdbcValue> v, TSalesRow& s) {
    AssignText(s.Raw.OrdCode, v[0]);
    s.SoldAt = v[1].AsDateTime();
    s.RegisterCode = v[2].AsInt64();
    s.RegType = v[3].AsInt();
    s.Raw.Seq = v[4].AsInt();
    s.Raw.Kind = v[5].AsInt();
    AssignText(s.Raw.Goods, v[6]);
    s.Raw.Coupon = v[7].AsInt64();
    s.Raw.Qty = v[8].AsInt64();
    s.Raw.Price = v[9].AsInt64();
    s.Raw.Dc = v[10].AsInt64();
    AssignText(s.ItemName, v[11]);
    AssignText(s.Barcode, v[12]);
    s.MemberCode = v[13].AsInt64();
    s.Origin = v[14].AsInt64();
    s.Raw.Stype = v[15].AsInt();
    s.Raw.UnitQty = v[16].AsInt64();
}

} // namespace

// Rows are counted as they are handed on, and the count is reset on a restart. So if a pass
// delivers 300 rows and the driver then restarts and delivers 1200, the method returns 1200.
Result<std::int64_t> TPosReader::SalesLinesEach(TDateTime fromT, TDateTime toT,
                                                const std::function<void(const TSalesRow&)>& row,
                                                const std::function<void()>& restart) {
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_SALES, PosQuerySql(SQL_SALES));
        q.SetDateTime("p1", fromT);
        q.SetDateTime("p2", toT);
        // A single row record is refilled for every row, so its strings keep their capacity. A
        // reference given to `row` holds only until the next row is read.
        TSalesRow s;
        std::int64_t count = 0;
        RunQueryEach(
            q, SQL_SALES,
            [&](std::span<TOdbcValue> v) {
                FillSalesRow(v, s);
                ++count;
                row(s);
            },
            [&] {
                count = 0;
                restart();
            });
        return count;
    });
}

// Each row is copied into the vector, and the restart callback empties it so rows from an
// abandoned pass are not kept twice. On failure, the rows gathered so far are dropped and only the
// error is returned.
Result<std::vector<TSalesRow>> TPosReader::SalesLines(TDateTime fromT, TDateTime toT) {
    // A busy day is tens of thousands of rows: each becomes its sales row as it is read.
    std::vector<TSalesRow> rows;
    const Result<std::int64_t> read = SalesLinesEach(
        fromT, toT, [&rows](const TSalesRow& s) { rows.push_back(s); }, [&rows] { rows.clear(); });
    if (!read) return Fail(read.Error());
    return rows;
}

// Columns 0 to 9 are read by position. Column 1 is read as a number and is also written into
// Raw.OrdCode as its decimal text, e.g. 1234 becomes "1234".
Result<std::vector<TCancelRow>> TPosReader::CancelLines(TDateTime fromT, TDateTime toT) {
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_CANCELS, PosQuerySql(SQL_CANCELS));
        q.SetDateTime("p1", fromT);
        q.SetDateTime("p2", toT);
        RunQuery(q, SQL_CANCELS);
        std::vector<TCancelRow> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto v = [&](size_t c) -> const TOdbcValue& { return q.Value(r, c); };
            TCancelRow& c = rows[r];
            c.CancelCode = v(0).AsInt64();
            c.OrdCode = v(1).AsInt64();
            c.CanceledAtLocal = v(2).AsDateTime();
            c.RegisterCode = v(3).AsInt64();
            // The cancel line carries the number of the sale it cancels.
            c.Raw.OrdCode = std::to_string(c.OrdCode);
            c.Raw.Seq = v(4).AsInt();
            c.Raw.Kind = v(5).AsInt();
            c.Raw.Goods = v(6).AsText();
            c.Raw.Coupon = v(7).AsInt64();
            c.Raw.Qty = v(8).AsInt64();
            c.Raw.Price = v(9).AsInt64();
        }
        return rows;
    });
}

// With three orders, the marks are ":o0,:o1,:o2" and replace "%s" in the statement. The order
// numbers themselves are then bound as parameters o0 to o2, not written into the text. An empty
// list returns no rows without touching the database.
Result<std::vector<TOriginRow>> TPosReader::SalesLinesByOrd(const std::vector<std::int64_t>& ords) {
    if (ords.empty()) return std::vector<TOriginRow>{};
    return Safely([&] {
        std::string marks;
        // Built by appending: GCC 12's release build misreads "literal" + string as an overlapping copy.
        for (size_t i = 0; i < ords.size(); ++i) {
            marks += i ? ",:o" : ":o";
            marks += std::to_string(i);
        }
        TOdbcQuery q = Prepare(SQL_SALES_BY_ORD, ReplaceAll(PosQuerySql(SQL_SALES_BY_ORD), "%s", marks));
        for (size_t i = 0; i < ords.size(); ++i) {
            std::string name = "o";
            name += std::to_string(i);
            q.SetInt64(name, ords[i]);
        }
        RunQuery(q, SQL_SALES_BY_ORD);
        std::vector<TOriginRow> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto v = [&](size_t c) -> const TOdbcValue& { return q.Value(r, c); };
            TOriginRow& o = rows[r];
            o.Raw.OrdCode = v(0).AsText();
            // Only the value 2 marks a refund; any other value counts as not a refund.
            o.IsRefund = v(1).AsInt64() == 2;
            o.Raw.Seq = v(2).AsInt();
            o.Raw.Kind = v(3).AsInt();
            o.Raw.Goods = v(4).AsText();
            o.Raw.Coupon = v(5).AsInt64();
            o.Raw.Qty = v(6).AsInt64();
            o.Raw.Price = v(7).AsInt64();
            o.Raw.Dc = v(8).AsInt64();
        }
        return rows;
    });
}

// Each row becomes eight fields in column order, from column 0 as the coupon code to column 7 as
// the sponsor name.
Result<std::vector<TCouponRow>> TPosReader::CouponMaster(TDateTime fromT, TDateTime toT) {
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_COUPON, PosQuerySql(SQL_COUPON));
        q.SetDateTime("p1", fromT);
        q.SetDateTime("p2", toT);
        RunQuery(q, SQL_COUPON);
        std::vector<TCouponRow> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto v = [&](size_t c) -> const TOdbcValue& { return q.Value(r, c); };
            TCouponRow& c = rows[r];
            c.Code = v(0).AsInt64();
            c.Title = v(1).AsText();
            c.CouponType = v(2).AsInt();
            c.Options = v(3).AsInt();
            c.LimitAmount = v(4).AsInt64();
            c.LimitCycleType = v(5).AsInt();
            c.LimitCycle = v(6).AsInt();
            c.SponsorName = v(7).AsText();
        }
        return rows;
    });
}

// The codes are written into the statement in place of "%s". An empty list gives 0 without running
// anything.
Result<std::int64_t> TPosReader::SubsidyTotal(TDateTime fromT, TDateTime toT,
                                              const std::vector<std::int64_t>& codes) {
    if (codes.empty()) return std::int64_t{0};
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_SUBSIDY, ReplaceAll(PosQuerySql(SQL_SUBSIDY), "%s", JoinCodes(codes)));
        q.SetDateTime("p1", fromT);
        q.SetDateTime("p2", toT);
        RunQuery(q, SQL_SUBSIDY);
        // Discount amounts are negative; the subsidy is the positive number of won.
        return q.RowCount() > 0 ? -q.Value(0, 0).AsInt64() : std::int64_t{0};
    });
}

// A limit of zero or less becomes 500, and the number replaces "%d" in the statement text. p1
// receives the trimmed filter as it is, and p2 receives it between percent signs, e.g. " milk "
// becomes "%milk%".
Result<std::vector<TGoodsRow>> TPosReader::GoodsList(const std::string& filter, int limit) {
    return Safely([&] {
        const std::string trimmed = Trim(filter);
        const int rowsMax = limit > 0 ? limit : 500;
        TOdbcQuery q = Prepare(SQL_GOODS, ReplaceAll(PosQuerySql(SQL_GOODS), "%d", std::to_string(rowsMax)));
        q.SetText("p1", trimmed);
        q.SetText("p2", "%" + trimmed + "%");
        RunQuery(q, SQL_GOODS);
        std::vector<TGoodsRow> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].Code = q.Value(r, 0).AsText();
            rows[r].Name = q.Value(r, 1).AsText();
            rows[r].Barcode = q.Value(r, 2).AsText();
            rows[r].Spec = q.Value(r, 3).AsText();
            rows[r].Active = true; // the statement lists goods on sale only
        }
        return rows;
    });
}

// Codes are trimmed and only those that parse as whole numbers are kept, e.g. {" 42", "abc", "7"}
// gives "42,7". If none parse, no statement runs and the result is empty.
Result<std::vector<TGoodsRow>> TPosReader::GoodsByCodes(const std::vector<std::string>& codes) {
    std::vector<std::int64_t> numeric;
    for (const std::string& code : codes) {
        std::int64_t n = 0;
        if (TryParseInt64(Trim(code), n)) numeric.push_back(n);
    }
    if (numeric.empty()) return std::vector<TGoodsRow>{};
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_GOODS_BY_CODES,
                               ReplaceAll(PosQuerySql(SQL_GOODS_BY_CODES), "%s", JoinCodes(numeric)));
        RunQuery(q, SQL_GOODS_BY_CODES);
        std::vector<TGoodsRow> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].Code = q.Value(r, 0).AsText();
            rows[r].Name = q.Value(r, 1).AsText();
            rows[r].Barcode = q.Value(r, 2).AsText();
            rows[r].Spec = q.Value(r, 3).AsText();
            // Only the value 1 counts as active.
            rows[r].Active = q.Value(r, 4).AsInt64() == 1;
        }
        return rows;
    });
}

// The window runs from the start of the first day to the start of the day after the last, so it
// relies on days.front() being the earliest day and days.back() the latest.
Result<std::vector<TDayCount>> TPosReader::DailyReportable(const std::vector<TDateTime>& days) {
    if (days.empty()) return std::vector<TDayCount>{};
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_DAILY_REPORTABLE, PosQuerySql(SQL_DAILY_REPORTABLE));
        q.SetDateTime("p1", DateOf(days.front()));
        q.SetDateTime("p2", IncDay(DateOf(days.back()), 1));
        RunQuery(q, SQL_DAILY_REPORTABLE);
        // The table is keyed by the trimmed day text of column 0. If the result repeats a day, the
        // later row wins.
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> byDay;
        for (size_t r = 0; r < q.RowCount(); ++r)
            byDay[Trim(q.Value(r, 0).AsText())] = {q.Value(r, 1).AsInt64(), q.Value(r, 2).AsInt64()};
        std::vector<TDayCount> rows;
        // One entry is made per requested day, in the order given, with zeros for a day the
        // statement did not return. A repeated day in `days` gives a repeated entry.
        for (TDateTime day : days) {
            TDayCount c;
            c.Day = FormatDay(day);
            if (const auto it = byDay.find(c.Day); it != byDay.end()) {
                c.Lines = it->second.first;
                c.Amount = it->second.second;
            }
            rows.push_back(c);
        }
        return rows;
    });
}

// Each row becomes the register code, the time of its last sale and its order count, from columns
// 0 to 2.
Result<std::vector<TRegisterSeen>> TPosReader::LastSeenByRegister(TDateTime since) {
    return Safely([&] {
        TOdbcQuery q = Prepare(SQL_LAST_BY_REG, PosQuerySql(SQL_LAST_BY_REG));
        q.SetDateTime("p1", since);
        RunQuery(q, SQL_LAST_BY_REG);
        std::vector<TRegisterSeen> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].Code = q.Value(r, 0).AsInt64();
            rows[r].LastSoldAt = q.Value(r, 1).AsDateTime();
            rows[r].OrdCount = q.Value(r, 2).AsInt64();
        }
        return rows;
    });
}

Result<std::vector<TLinkRow>> TPosReader::CouponLinks(const std::vector<std::int64_t>& codes) {
    if (codes.empty()) return std::vector<TLinkRow>{};
    return Safely([&] {
        // This statement's list placeholder is "%0:s", not "%s", and is replaced by the joined
        // codes.
        TOdbcQuery q = Prepare(SQL_LINKS, ReplaceAll(PosQuerySql(SQL_LINKS), "%0:s", JoinCodes(codes)));
        RunQuery(q, SQL_LINKS);
        std::vector<TLinkRow> rows(q.RowCount());
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto v = [&](size_t c) -> const TOdbcValue& { return q.Value(r, c); };
            rows[r].CouponCode = v(0).AsInt64();
            rows[r].GoodsCode = v(1).AsText();
            rows[r].Rate = v(2).AsInt();
            rows[r].Cap = v(3).AsInt64();
            rows[r].EndsOn = v(4).AsDateTime();
            // Only the value 1 counts as a link through a group.
            rows[r].ViaGroup = v(5).AsInt64() == 1;
        }
        return rows;
    });
}

} // namespace pavona
