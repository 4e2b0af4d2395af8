// The forming holder on a fixture enterprise: two departments, five
// employees with results, input, last month's totals and pay-sheet
// definitions; every algorithm formed through RunDocument with the preview
// replaced by a recorder of the prepared pages' texts.

#include "reports/FastRep.h"

#include "RecordingCanvas.h"
#include "data/AppContext.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Money.h"
#include "data/Podr.h"
#include "data/TabnDops.h"
#include "foundation/DateFuncs.h"
#include "platform/Exceptions.h"
#include "reports/RasVedImport.h"
#include "support/CalcBuilders.h"
#include "support/OldFiles.h"
#include "support/RecordingProgress.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// These PrintTo overloads make gtest show QString values quoted, and QString lists one item per
// line, in failure messages instead of as raw bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QList<QString>& list, std::ostream* os)
{
    *os << "\n  " << list.join(QStringLiteral("\n  ")).toStdString();
}

namespace {

QString S(const char* t) { return QString::fromUtf8(t); }

// A band of the template: its band kind (a bt… value) and the text lines placed inside it.
// TTemplate lists the pages, each page a list of bands from top to bottom.
struct TBandSpec {
    int Kind;
    QStringList Texts;
};
using TTemplate = QList<QList<TBandSpec>>; // pages of bands

struct TRow {
    qint32 DopNum;
    double Time;
    double Sum;
};

// Accrual kinds are 1001 to 1003 and deduction kinds 2001 to 2005. Card sorts a row into
// deductions when its kind number is at least kAvans, not by the kind's Uder flag.
constexpr qint32 kOklad = 1001, kPremia = 1002, kVredn = 1003;
constexpr qint32 kAvans = 2001, kNalog = 2002, kProfv = 2003, kAlim = 2004, kZaim = 2005;

class FastRepTest : public CalcTest {
protected:
    // Templates are written to a temporary TXT folder. The preview factory is swapped for a
    // recorder that replays each output page's picture onto a RecordingCanvas and collects its
    // texts. The propis reader is pointed at the shipped TSV rows. Each of these is undone in
    // TearDown.
    void SetUp() override
    {
        CalcTest::SetUp();
        savedTxt_ = TxtDir;
        TxtDir = txt_.path() + QLatin1Char('/');
        savedFactories_ = ReportWindowFactories();
        ReportWindowFactories().Preview = [this](TDocument& doc, const QString& caption, int, bool) {
            Captions << caption;
            // Texts is cleared at every preview, so it holds only the pages of the last preview.
            // Captions, by contrast, collect across previews.
            Texts.clear();
            for (int i = 0; i < doc.OutputPageCount(); ++i) {
                RecordingCanvas canvas;
                QPainter p(&canvas);
                p.drawPicture(0, 0, doc.OutputPage(i).Picture);
                p.end();
                Texts << canvas.Texts();
            }
            // InPreview runs while the document is still in preview, before PreviewClosed. Tests
            // use it to try actions during forming.
            if (InPreview)
                InPreview();
            doc.PreviewClosed(); // a modal window that was closed
            return static_cast<IReportWindow*>(nullptr);
        };
        QList<TPropisRow> seed;
        QString error;
        ASSERT_TRUE(ReadPropisSeed(QStringLiteral(QOR_SOURCE_DIR "/resources/propis/propis.tsv"), seed, error));
        SetPropisReader([seed](const QString&, QList<TPropisRow>& rows, QString&) {
            rows = seed;
            return true;
        });
        ForgetPropis();
        Seed();
    }
    void TearDown() override
    {
        SetPropisReader({});
        ForgetPropis();
        ReportWindowFactories() = savedFactories_;
        TxtDir = savedTxt_;
        CalcTest::TearDown();
    }

    // Departments 2, 3 and 4 are added under the enterprise row (NUMPDP 1). Department 3's name
    // contains a bar, and case 72 below reads its parts.
    void Seed()
    {
        // Beside the enterprise row 1.
        for (auto [num, naim] :
            {std::pair{2, "Цех"}, std::pair{3, "Склад|Склад готовой продукции"}, std::pair{4, "Гараж"}})
            AppendRecordValues(DM()->SP, num,
                {QStringLiteral("NUMPDP"), QStringLiteral("NUMUP"), QStringLiteral("NAIM")},
                {Variant(1), Variant(0), Variant(S(naim))});
        // The department list is reloaded so that it includes the rows just appended.
        PNList()->Reload();
        for (auto [n, name, uder] : std::initializer_list<std::tuple<qint32, const char*, bool>>{
                 {kOklad, "Оклад", false}, {kPremia, "Премия", false}, {kVredn, "Доплата", false},
                 {kAvans, "Аванс", true}, {kNalog, "Подоходный налог", true}, {kProfv, "Профвзносы", true},
                 {kAlim, "Алименты", true}, {kZaim, "Займ", true}})
            AddKind({.DopNum = n, .Naim = S(name), .Uder = uder});
        // Worked totals: Petrov accrues 12500 and has 5300 deducted, so with 200 from last month
        // he gets 7400. Andreev: 9500 − 7695 = 1805. Sidorov: −1000. Borisov: 6000 − 780 = 5220.
        // Vasiliev: 3000 − 3500 = −500.
        Petrov = Card("Петров Петр Петрович", 2,
            {{kOklad, 160, 10000}, {kPremia, 0, 2500}, {kAvans, 0, 4000}, {kNalog, 0, 1300}}, 200);
        Andreev = Card("Андреев Андрей Андреевич", 2,
            {{kOklad, 120, 8000}, {kPremia, 0, 1000}, {kVredn, 0, 500}, {kAvans, 0, 3000}, {kNalog, 0, 1100},
                {kProfv, 0, 95}, {kAlim, 0, 1500}, {kZaim, 0, 2000}});
        Sidorov = Card("Сидоров Сидор Сидорович", 2, {{kAvans, 0, 1000}});
        Borisov = Card("Борисов Борис Борисович", 3, {{kOklad, 100, 6000}, {kNalog, 0, 780}});
        Vasiliev = Card("Васильев Василий Васильевич", 3, {{kOklad, 50, 3000}, {kAvans, 0, 3500}});
        // Input data, separate from results: Petrov has a premium of 3000 and a loan repayment of
        // 100, Borisov a premium of 1500. The payment sheet by input (algorithm 42) reads these.
        SaveInput(Petrov, {{kPremia, 0, 3000}, {kZaim, 0, 100}});
        SaveInput(Borisov, {{kPremia, 0, 1500}});
        // Definition 5 has three columns (salary, premium plus supplement, advance plus tax).
        // Definition 6 has only the premium. Definition 7 has two columns, so a template asking
        // for its column 3 is refused. Definition 0 is the one the payment sheet by results pays
        // by.
        PaySheet(5, {{S("Оклад"), {kOklad}}, {S("Премии"), {kPremia, kVredn}}, {S("Удержано"), {kAvans, kNalog}}});
        PaySheet(6, {{S("К выдаче"), {kPremia}}});
        PaySheet(7, {{S("Оклад"), {kOklad}}, {S("Премии"), {kPremia}}});
        PaySheet(0, {{S("Оклад"), {kOklad}}});
    }

public:
    // A working employee with his results of the month: the rows, then the
    // running totals; prev is last month's amount to pay.
    qint32 Card(const char* fio, qint32 podr, const QList<TRow>& rows, double prev = 0)
    {
        // Writes one results row per TRow, then the totals kinds: dnNachis with the summed time
        // and accruals, dnUder with the deductions, and dnVsego = prev + nach − uder. Last month's
        // dnVsego is stored only when prev is not 0.
        TCardSpec spec;
        spec.Fio = S(fio);
        spec.Podr = podr;
        const qint32 tabn = AddCard(spec);
        T_TabnDopList nc(DNList(), tdkNewResults);
        nc.Date = Cfg.Workdate;
        nc.TabNum = tabn;
        double nach = 0, uder = 0, time = 0;
        for (const TRow& r : rows) {
            nc.SetValues(r.DopNum, r.Time, Currency::FromDouble(r.Sum), 0);
            (r.DopNum >= kAvans ? uder : nach) += r.Sum;
            time += r.Time;
        }
        nc.SetValues(dnNachis, time, Currency::FromDouble(nach), 0);
        nc.SetValues(dnUder, 0, Currency::FromDouble(uder), 0);
        nc.SetValues(dnVsego, 0, Currency::FromDouble(prev + nach - uder), 0);
        nc.SaveNewResults();
        if (prev != 0)
            SaveMonthTotals(tabn, Cfg.Workdate, {{dnVsego, 0, prev}});
        return tabn;
    }

    // Builds and saves pay-sheet definition number with one column per pair: the column name plus
    // the kind numbers summed into it.
    void PaySheet(qint32 number, const QList<std::pair<QString, QList<qint32>>>& columns)
    {
        T_RasVed ved;
        ved.Number = number;
        for (const auto& [name, nums] : columns) {
            T_RasVedItem* c = ved.AddColumn();
            c->Name = name;
            for (qint32 n : nums)
                c->AddInteger(n);
        }
        ved.Save();
    }

    // Bands are stacked down the page, each 18 pixels per text plus 4 high. Each text is 16 high
    // at band top + 2 + 18·i. For example, two texts give a 40-pixel band with texts at y+2 and
    // y+20. Page 0 is the document's existing active page; further pages are added.
    static void WriteTemplate(const QString& file, const TTemplate& pages)
    {
        TDocument doc;
        for (int p = 0; p < pages.size(); ++p) {
            TPage* page = p == 0 ? doc.ActivePage() : doc.AddPage(0);
            int y = 0;
            for (const TBandSpec& b : pages[p]) {
                const int h = 18 * static_cast<int>(b.Texts.size()) + 4;
                auto band = std::make_unique<TView>(vtBand, &doc);
                band->SetBounds(QRect(0, y, 700, h));
                band->FT = b.Kind;
                page->AddView(std::move(band));
                for (int i = 0; i < b.Texts.size(); ++i) {
                    auto text = std::make_unique<TView>(vtText, &doc);
                    text->SetBounds(QRect(0, y + 2 + 18 * i, 700, 16));
                    text->M = QStringList{b.Texts[i]};
                    page->AddView(std::move(text));
                }
                y += h;
            }
        }
        doc.SaveToFile(TxtDir + file);
    }

    // Forms the descriptor; the texts of its pages land in Texts.
    void Run(qint32 tip, const QString& file, T_PVVars* params, qint32 rvNum = -1, quint8 cond = vcAll)
    {
        // The descriptor names its template as "TXT\" plus the file, the form the catalogue uses.
        // Texts is cleared first, so a refused forming leaves it empty.
        T_Vedom d;
        d.Tip = tip;
        d.Template = S("TXT\\") + file;
        d.RVNum = rvNum;
        d.Cond = cond;
        Texts.clear();
        rep.RunDocument(&d, params);
    }

    // Expected money goes through the same FormatMoney as the report, so expectations follow the
    // current decimal setting.
    static QString M(double x) { return FormatMoney(x); }
    static QString N(qint32 n) { return QString::number(n); }

    QTemporaryDir txt_;
    QString savedTxt_;
    TReportWindowFactories savedFactories_;

    qint32 Petrov = 0, Andreev = 0, Sidorov = 0, Borisov = 0, Vasiliev = 0;
    qint32 Grigoriev = 0; // made by the case that needs him
    // Held by the fixture because params.DopList keeps a pointer to it after the case's Params
    // lambda returns.
    T_yqIntegerList Dops;
    TFormFastRep rep;
    QStringList Texts;
    QStringList Captions;
    std::function<void()> InPreview;
};

// ---------------------------------------------------------------- the nine algorithms

struct TCase {
    // Params fills the parameters and the employee list before forming. Expected is called only
    // after forming, so it can use numbers that Params created, such as Grigoriev's.
    const char* Name;
    qint32 Tip;
    qint32 RVNum;
    quint8 Cond;
    TTemplate Pages;
    std::function<void(FastRepTest&, T_PVVars&, T_yqIntegerList&)> Params;
    std::function<QStringList(FastRepTest&)> Expected;
};

TEST_F(FastRepTest, EveryAlgorithmFormsItsDocumentWithHandComputedFigures)
{
    // Takes a pointer to member, so the employee number is read when the case runs, after SetUp
    // has filled it, not when the table is built.
    const auto one = [](qint32 FastRepTest::*who) {
        return [who](FastRepTest& t, T_PVVars&, T_yqIntegerList& l) { l.AddInteger(t.*who); };
    };
    const auto podr = [](qint32 n) { return [n](FastRepTest&, T_PVVars& p, T_yqIntegerList&) { p.Podr = n; }; };
    const QList<TCase> cases{
        {"11 wide pay slip, 3 supplements and 5 deductions: 5 lines", 11, -1, 0,
            {{{btReportTitle, {S("[ReportTitle]")}}, {btMasterData, {S("[Tabn] [Fio]")}},
                {btDetailData, {S("[NachDName]|[NachDSum]|[NachUName]|[NachUSum]")}},
                {btDetailFooter, {S("[VNach] [VUder] [Vsego] [VDTime] [VsegoPrev]")}}}},
            one(&FastRepTest::Andreev),
            [](FastRepTest& t) {
                // Andreev has 3 accruals and 5 deductions, so the slip has 5 lines, with empty
                // accrual cells on the last two. The footer reads 9500, 7695, 1805, time 120,0 and
                // 0 from last month.
                return QStringList{
                    S("Расчетные листы (широкие)  №") + N(t.Andreev) + S(" \"Андреев Андрей Андреевич\""),
                    N(t.Andreev) + S(" Андреев Андрей Андреевич"), S("Оклад|") + M(8000) + S("|Аванс|") + M(3000),
                    S("Премия|") + M(1000) + S("|Подоходный налог|") + M(1100),
                    S("Доплата|") + M(500) + S("|Профвзносы|") + M(95), S("||Алименты|") + M(1500),
                    S("||Займ|") + M(2000), M(9500) + ' ' + M(7695) + ' ' + M(1805) + S(" 120,0 ") + M(0)};
            }},
        {"21 narrow pay slip: no supplements leaves section 1 empty", 21, -1, 0,
            {{{btReportTitle, {S("[ReportTitle]")}}, {btMasterData, {S("[Fio] [VsegoPrev]")}},
                {btDetailData, {S("[NSect]")}}, {btSubdetailData, {S("[NachNum] [NachName] [NachSum]")}},
                {btSubdetailFooter, {S("[NItog] [SItog]")}}}},
            [](FastRepTest& t, T_PVVars&, T_yqIntegerList& l) {
                // Given order is kept: Sidorov comes first. He has no accruals, so "Доплаты" is
                // printed with no lines and no accrual total.
                l.AddInteger(t.Sidorov);
                l.AddInteger(t.Petrov);
            },
            [](FastRepTest&) {
                return QStringList{S("Расчетные листы (узкие)  №2 \"Цех\""), S("Сидоров Сидор Сидорович ") + M(0),
                    S("Доплаты"), S("Удержания"), N(kAvans) + S(" Аванс ") + M(1000), S("Итого удержано ") + M(1000),
                    S("Петров Петр Петрович ") + M(200), S("Доплаты"), N(kOklad) + S(" Оклад ") + M(10000),
                    N(kPremia) + S(" Премия ") + M(2500), S("Итого начислено ") + M(12500), S("Удержания"),
                    N(kAvans) + S(" Аванс ") + M(4000), N(kNalog) + S(" Подоходный налог ") + M(1300),
                    S("Итого удержано ") + M(5300)};
            }},
        {"31 pay sheet of department 1, sorted by name, with its totals", 31, 5, 0,
            {{{btReportTitle, {S("[ReportTitle]"), S("[N.1]|[N.2]|[N.3]")}},
                {btMasterData, {S("[Fio]|[V.1]|[V.2]|[V.3]|[PU]|[VSP]|[Vsego]")}},
                {btReportSummary,
                    {S("[S.1]|[S.2]|[S.3]|[SPU]|[SVNach]|[SVUder]|[SVsego]|[SVsegoP]|[SVsegoM]"),
                        S("[Propis(SVsego)]")}}}},
            podr(2),
            [](FastRepTest&) {
                // Department 2 sorted by name against definition 5. PU is the deductions outside
                // the sheet's columns: Andreev's 95 + 1500 + 2000 = 3595. The summary adds SVNach
                // 22000, SVUder 13995, SVsego 8205, and then the positive (1805 + 7400 = 9205) and
                // negative (1000) parts of the amount to pay.
                return QStringList{S("Расчетная ведомость  №2 \"Цех\""), S("Оклад|Премии|Удержано"),
                    S("Андреев Андрей Андреевич|") + M(8000) + '|' + M(1500) + '|' + M(4100) + '|' + M(3595) + '|'
                        + M(0) + '|' + M(1805),
                    S("Петров Петр Петрович|") + M(10000) + '|' + M(2500) + '|' + M(5300) + '|' + M(0) + '|' + M(200)
                        + '|' + M(7400),
                    S("Сидоров Сидор Сидорович|") + M(0) + '|' + M(0) + '|' + M(1000) + '|' + M(0) + '|' + M(0) + '|'
                        + M(-1000),
                    M(18000) + '|' + M(4000) + '|' + M(10400) + '|' + M(3595) + '|' + M(22000) + '|' + M(13995) + '|'
                        + M(8205) + '|' + M(9205) + '|' + M(1000),
                    S("Восемь тысяч двести пять руб. 00 коп.")};
            }},
        {"41 payment sheet from results: nothing to pay is left out", 41, -1, 0,
            {{{btMasterData, {S("[Fio] [Vsego] [V.1]")}}, {btReportSummary, {S("[SVsego] [S.1]")}}}}, podr(3),
            [](FastRepTest&) {
                // In department 3 only Borisov has something to pay (5220). Column 1 comes from
                // definition 0, that is, salary 6000. Vasiliev, at −500, is left out.
                return QStringList{S("Борисов Борис Борисович ") + M(5220) + ' ' + M(6000), M(5220) + ' ' + M(6000)};
            }},
        {"41 with accrual numbers given: one column holding them all", 41, -1, 0,
            {{{btMasterData, {S("[Fio] [V.1]")}}, {btReportSummary, {S("[S.1]")}}}},
            [](FastRepTest& t, T_PVVars& p, T_yqIntegerList&) {
                p.Podr = 2;
                t.Dops.AddInteger(kOklad);
                t.Dops.AddInteger(kPremia);
                p.DopList = &t.Dops;
            },
            [](FastRepTest&) {
                // With DopList given, the single column sums salary and premium: Andreev 8000 +
                // 1000 = 9000, Petrov 12500. Sidorov has neither and is left out.
                return QStringList{
                    S("Андреев Андрей Андреевич ") + M(9000), S("Петров Петр Петрович ") + M(12500), M(21500)};
            }},
        {"42 payment sheet from input, two pages walk the employees again", 42, 6, 0,
            {{{btMasterData, {S("[Fio] [V.1]")}}, {btReportSummary, {S("[S.1] [SVsego]")}}},
                {{btMasterData, {S("[Fio] [V.1]")}}, {btReportSummary, {S("[S.1]")}}}},
            podr(2),
            [](FastRepTest&) {
                // Only Petrov in department 2 has input for the premium column (3000). Each page
                // walks the employees again, and each page has its own summary.
                return QStringList{S("Петров Петр Петрович ") + M(3000), M(3000) + ' ' + M(0),
                    S("Петров Петр Петрович ") + M(3000), M(3000)};
            }},
        {"51 certificates of a department: only a negative amount, the last one skipped is not counted", 51, 5, 0,
            {{{btMasterData, {S("[Fio] [Vsego] [V.3] [N.3]")}}, {btReportSummary, {S("[SVsego] [S.3]")}}}},
            [](FastRepTest& t, T_PVVars&, T_yqIntegerList& l) {
                l.AddInteger(t.Sidorov);
                l.AddInteger(t.Petrov);
            },
            [](FastRepTest&) {
                // Petrov, last in the list and not printed, adds nothing to the summary, which
                // holds only Sidorov's −1000 and 1000.
                return QStringList{S("Сидоров Сидор Сидорович ") + M(-1000) + ' ' + M(1000) + S(" Удержано"),
                    M(-1000) + ' ' + M(1000)};
            }},
        {"61 certificates of the enterprise by the descriptor's condition", 61, -1, vcNegative,
            {{{btMasterData, {S("[Podr] [PodrName]")}}, {btDetailData, {S("[Fio] [Vsego]")}},
                {btDetailFooter, {S("[SVsego]")}}}},
            podr(0),
            [](FastRepTest&) {
                // With vcNegative, department 2 gives Sidorov (−1000) and department 3 gives
                // Vasiliev (−500). The garage has nobody and prints no department band.
                return QStringList{S("2 Цех"), S("Сидоров Сидор Сидорович ") + M(-1000), M(-1000),
                    S("3 Склад|Склад готовой продукции"), S("Васильев Василий Васильевич ") + M(-500), M(-500)};
            }},
        {"61 with amounts above 0: each department's last one is skipped, the garage has nobody", 61, -1, vcPositive,
            {{{btMasterData, {S("[Podr]")}}, {btDetailData, {S("[Fio] [Vsego]")}}, {btDetailFooter, {S("[SVsego]")}},
                {btReportSummary, {S("[PSVNach] [PSVsego] [Propis(PSVsego)]")}}}},
            podr(0),
            [](FastRepTest&) {
                // With vcPositive, department 2 gives 1805 + 7400 = 9205 and department 3 gives
                // 5220. The enterprise summary accrues 9500 + 12500 + 6000 = 28000 and pays 9205 +
                // 5220 = 14425.
                return QStringList{S("2"), S("Андреев Андрей Андреевич ") + M(1805),
                    S("Петров Петр Петрович ") + M(7400), M(9205), S("3"), S("Борисов Борис Борисович ") + M(5220),
                    M(5220), M(28000) + ' ' + M(14425) + S(" Четырнадцать тысяч четыреста двадцать пять руб. 00 коп.")};
            }},
        {"71 summary of the enterprise: accruals beside deductions", 71, -1, 0,
            {{{btReportTitle, {S("[PodrName]")}},
                {btMasterData, {S("[NachDNum]|[NachDName]|[NachDSum]|[NachUName]|[NachUSum]")}},
                {btReportSummary, {S("[PSVNach] [PSVUder]")}}}},
            podr(0),
            [](FastRepTest&) {
                // Enterprise sums: salary 10000 + 8000 + 6000 + 3000 = 27000, advance 11500, tax
                // 3180. Accruals total 27000 + 3500 + 500 = 31000 and deductions 11500 + 3180 + 95
                // + 1500 + 2000 = 18275.
                return QStringList{S("Предприятие"), S("1001|Оклад|") + M(27000) + S("|Аванс|") + M(11500),
                    S("1002|Премия|") + M(3500) + S("|Подоходный налог|") + M(3180),
                    S("1003|Доплата|") + M(500) + S("|Профвзносы|") + M(95), S("|||Алименты|") + M(1500),
                    S("|||Займ|") + M(2000), M(31000) + ' ' + M(18275)};
            }},
        {"72 summary of one department, its name variants", 72, -1, 0,
            {{{btReportTitle, {S("[PodrN.0]/[PodrN.2]/[PodrN.x]")}}, {btMasterData, {S("[NachName]|[NachSum]")}}}},
            podr(3),
            [](FastRepTest&) {
                // PodrN.0 and a non-numeric suffix give the whole name; PodrN.2 gives its part
                // after the bar. Department 3 sums salary 6000 + 3000 = 9000 and lists the premium
                // and supplement at 0.
                return QStringList{
                    S("Склад|Склад готовой продукции/Склад готовой продукции/Склад|Склад готовой продукции"),
                    S("Оклад|") + M(9000), S("Премия|") + M(0), S("Доплата|") + M(0), S("Аванс|") + M(3500),
                    S("Подоходный налог|") + M(780)};
            }},
        // Last: the kinds and the card it adds would change the summaries.
        {"11 wide pay slip, 5 supplements and 3 deductions: 5 lines with all 3 deductions", 11, -1, 0,
            {{{btMasterData, {S("[Fio]")}}, {btDetailData, {S("[NachDName]|[NachDSum]|[NachUName]|[NachUSum]")}},
                {btDetailFooter, {S("[VNach] [VUder] [Vsego]")}}}},
            [](FastRepTest& t, T_PVVars&, T_yqIntegerList& l) {
                AddKind({.DopNum = 1004, .Naim = S("Отпускные")});
                AddKind({.DopNum = 1005, .Naim = S("Больничный")});
                t.Grigoriev = t.Card("Григорьев Григорий Григорьевич", 3,
                    {{kOklad, 100, 5000}, {kPremia, 0, 1000}, {kVredn, 0, 300}, {1004, 0, 2000}, {1005, 0, 700},
                        {kAvans, 0, 2000}, {kNalog, 0, 1200}, {kProfv, 0, 90}});
                l.AddInteger(t.Grigoriev);
            },
            [](FastRepTest&) {
                // Five accruals against three deductions give five lines, with the deduction cells
                // empty on the last two. Totals: 9000 accrued, 3290 deducted, 5710 to pay.
                return QStringList{S("Григорьев Григорий Григорьевич"), S("Оклад|") + M(5000) + S("|Аванс|") + M(2000),
                    S("Премия|") + M(1000) + S("|Подоходный налог|") + M(1200),
                    S("Доплата|") + M(300) + S("|Профвзносы|") + M(90), S("Отпускные|") + M(2000) + S("||"),
                    S("Больничный|") + M(700) + S("||"), M(9000) + ' ' + M(3290) + ' ' + M(5710)};
            }},
    };
    // Every case writes its own template file T<tip>.dcf. The number of employees given is noted
    // so the test can check that forming did not empty the caller's list.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = QStringLiteral("T%1.dcf").arg(c.Tip);
        WriteTemplate(file, c.Pages);
        T_PVVars params;
        params.Date = Cfg.Workdate;
        T_yqIntegerList tabns;
        params.TabnList = &tabns;
        c.Params(*this, params, tabns);
        const int given = tabns.Count();
        RecordingProgress progress;
        Run(c.Tip, file, &params, c.RVNum, c.Cond);
        EXPECT_EQ(Texts, c.Expected(*this));
        // One progress window, re-ranged by the pages, closed; the cursor back.
        const QStringList log = progress.Log();
        // Exactly one progress window is opened, and its first Init carries the range 0 to 100.
        // Later re-ranging is not counted by this filter.
        EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Init 0 "))), QStringList{S("Init 0 0 100 0 0")});
        EXPECT_TRUE(log.contains(S("Mess 0 Загрузка формы...")) && log.contains(S("Mess 0 Формирование...")));
        EXPECT_TRUE(log.contains(S("Mess 1 ") + rep.Prototype(rep.FindAlgorithm(c.Tip)->Prototype)->Title));
        EXPECT_FALSE(progress.Active());
        EXPECT_GE(progress.BusyScopes(), 1);
        EXPECT_EQ(progress.BusyDepth(), 0);
        EXPECT_FALSE(rep.Busy());
        EXPECT_EQ(rep.FormingDocument(), nullptr);
        EXPECT_EQ(tabns.Count(), given) << "the caller's list is not emptied";
    }
}

// At 50 percent, Petrov's 3000 of input pays 1500. AutoPost adds the paid sum to his loan
// deduction: 100 + 1500 = 1600. It does so once, although the template has two pages.
TEST_F(FastRepTest, PercentAndPostingOncePerForming)
{
    WriteTemplate(S("PV.dcf"), {{{btMasterData, {S("[Fio] [V.1]")}}}, {{btMasterData, {S("[V.1]")}}}});
    T_PVVars params;
    params.Podr = 2;
    params.PercentOn = true;
    params.Percent = 50;
    params.AutoPost = true;
    params.AddToSum = true;
    params.DeductionNum = kZaim;
    Run(42, S("PV.dcf"), &params, 6);
    EXPECT_EQ(Texts, QStringList({S("Петров Петр Петрович ") + M(1500), M(1500)}));
    T_TabnDopList input(DNList(), tdkInput);
    input.Date = Cfg.Workdate;
    input.SetTabn(Petrov);
    EXPECT_DOUBLE_EQ(input.GetSum(kZaim).ToDouble(), 1600) << "100 entered + 1500 paid, posted once for two pages";

    // A large sum and half a kopeck: the posting adds money to money.
    const qint32 rich = Card("Богатов Борис Борисович", 4, {});
    // Half of 12345678.91 is 6172839.455, shown as 6172839.46. Currency counts ten-thousandths, so
    // 98765432.19 + 6172839.46 = 104938271.65 is the raw value 1049382716500.
    SaveInput(rich, {{kPremia, 0, 12345678.91}, {kZaim, 0, 98765432.19}});
    params.Podr = 4;
    Run(42, S("PV.dcf"), &params, 6);
    EXPECT_EQ(Texts, QStringList({S("Богатов Борис Борисович ") + M(6172839.46), M(6172839.46)}));
    input.SetTabn(rich);
    EXPECT_EQ(input.GetSum(kZaim), Currency::FromRaw(1049382716500)) << "98765432,19 + 6172839,46";
}

// ---------------------------------------------------------------- refusals and faults

TEST_F(FastRepTest, RefusalsLeaveNothingBehind)
{
    WriteTemplate(S("RV.dcf"), {{{btMasterData, {S("[Fio] [V.3]")}}}});
    WriteTemplate(S("RVX.dcf"), {{{btMasterData, {S("[Fio] [N.x]")}}}});
    WriteTemplate(S("RL.dcf"), {{{btMasterData, {S("[Fio]")}}}});
    WriteTemplate(S("PV.dcf"), {{{btMasterData, {S("[Fio] [V.1]")}}, {btReportSummary, {S("[S.1]")}}}});
    // A refusal with a Title expects an error box containing that title (and Details when given)
    // and then EAbort. Otherwise it expects an EAppException whose message equals Exception. RVNum
    // defaults to definition 7, which has two columns.
    struct TRefusal {
        const char* Name;
        qint32 Tip;
        QString File;
        qint32 Podr;
        QString Title, Details;
        QString Exception;
        qint32 RVNum = 7;
    };
    const QList<TRefusal> cases{
        {"unknown algorithm", 99, S("RL.dcf"), 2, S("Не определен алгоритм формирования документа"), {}, {}},
        {"missing template", 11, S("NONE.dcf"), 2, S("Не найден файл-шаблон ведомости"), TxtDir + S("NONE.dcf"), {}},
        {"no employees and no department", 11, S("RL.dcf"), 0, S("Нет данных для отчета"), {}, {}},
        {"column past the pay sheet", 31, S("RV.dcf"), 2, {}, {}, S("Нет столбца №3")},
        {"column that is no number", 51, S("RVX.dcf"), 2, {}, {}, S("Нет столбца №X")},
        {"pay sheet not stored", 31, S("RV.dcf"), 2, {}, {}, S("Не найдена расчетная ведомость №99"), 99},
        // Nobody is paid from a sheet without columns: the clerk is told where to choose them.
        {"payment by input without a pay sheet", 42, S("PV.dcf"), 2, S("Не выбрана расчетная ведомость"),
            S("Выберите ее на закладке \"Таблица выбора\" в параметрах документа"), {}, -1},
        {"damaged template", 11, S("BAD.dcf"), 2, {}, {},
            S("Поврежден файл-шаблон ") + TxtDir + S("BAD.dcf|Лист 1, объект 2: Тип не соответствует")},
    };
    // An object whose type does not match its section.
    QFile rl(TxtDir + S("RL.dcf")), bad(TxtDir + S("BAD.dcf"));
    // BAD.dcf is RL.dcf with one object's type field changed, which makes the load fail on page 1,
    // object 2.
    ASSERT_TRUE(rl.open(QIODevice::ReadOnly) && bad.open(QIODevice::WriteOnly));
    bad.write(rl.readAll().replace("\r\nT=0\r\n", "\r\nT=9\r\n"));
    bad.close();
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedMessages msgs;
        if (!c.Title.isEmpty()) {
            auto& e = msgs.Expect(MsgKind::Error).Containing(c.Title);
            if (!c.Details.isEmpty())
                e.Title(c.Title).Details(c.Details);
        }
        RecordingProgress progress;
        T_PVVars params;
        params.Podr = c.Podr;
        try {
            Run(c.Tip, c.File, &params, c.RVNum);
            ADD_FAILURE() << "formed";
        } catch (const EAbort&) {
            // EAbort is accepted only for refusals told through a message box, that is, cases
            // without an exception message.
            EXPECT_TRUE(c.Exception.isEmpty());
        } catch (const EAppException& e) {
            EXPECT_EQ(e.Message(), c.Exception);
        }
        // Whatever the refusal, the progress window is closed, busy scopes are unwound, and the
        // holder keeps no forming document.
        EXPECT_FALSE(progress.Active());
        EXPECT_EQ(progress.BusyDepth(), 0);
        EXPECT_FALSE(rep.Busy());
        EXPECT_EQ(rep.FormingDocument(), nullptr);
    }
    // And the next forming works, its template named without the extension.
    T_PVVars params;
    params.Podr = 3;
    // The template named without ".dcf" is still found. Department 3 gives its two employees in
    // name order.
    Run(11, S("RL"), &params);
    EXPECT_EQ(Texts, QStringList({S("Борисов Борис Борисович"), S("Васильев Василий Васильевич")}));

    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Containing(S("Не определен документ"));
    EXPECT_THROW(rep.RunDocument(nullptr, nullptr), EAbort);
}

// The forming started inside InPreview is refused with a message and EAbort, while the first
// forming completes with department 2's three employees.
TEST_F(FastRepTest, ASecondRunWhileFormingIsRefused)
{
    WriteTemplate(S("RL.dcf"), {{{btMasterData, {S("[Fio]")}}}});
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Containing(S("Идет формирование другого документа"));
    bool refused = false;
    InPreview = [&] {
        T_Vedom d;
        d.Tip = 11;
        try {
            rep.RunDocument(&d, nullptr);
        } catch (const EAbort&) {
            refused = true;
        }
    };
    T_PVVars params;
    params.Podr = 2;
    Run(11, S("RL.dcf"), &params);
    EXPECT_TRUE(refused);
    EXPECT_EQ(Texts.size(), 3);
}

// A preview left open keeps its document: the next forming is refused
// until the window closes, and then the document goes.
TEST_F(FastRepTest, AnOpenPreviewHoldsItsDocumentUntilItCloses)
{
    WriteTemplate(S("RL.dcf"), {{{btMasterData, {S("[Fio]")}}}});
    struct TFake : IReportWindow {
        void BringToFront() override {}
    } window;
    TDocument* shown = nullptr;
    // The recorder is kept so it can be restored after the document is released.
    const auto recorder = ReportWindowFactories().Preview;
    // This factory returns a window that stays open and never calls PreviewClosed, so the holder
    // keeps the document after RunDocument returns.
    ReportWindowFactories().Preview = [&](TDocument& doc, const QString&, int, bool modal) -> IReportWindow* {
        EXPECT_FALSE(modal);
        shown = &doc;
        return &window;
    };
    T_PVVars params;
    params.Podr = 3;
    Run(11, S("RL.dcf"), &params);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(rep.FormingDocument(), shown);
    EXPECT_FALSE(rep.Busy());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Containing(S("Печать уже запущена"));
        RecordingProgress progress;
        // A second forming is refused with a message while a preview holds its document. No
        // progress window is opened and the holder does not become busy.
        EXPECT_THROW(Run(11, S("RL.dcf"), &params), EAbort);
        EXPECT_FALSE(progress.Active());
        EXPECT_FALSE(rep.Busy());
    }
    TDocument other;
    try {
        // An end-of-preview event naming another document is rejected with an exception, and the
        // held document stays.
        shown->Events.OnEndPrintView(other);
        ADD_FAILURE() << "another document's preview taken for this one's";
    } catch (const EAppException& e) {
        EXPECT_EQ(e.Message(), S("Пока не многодокументный"));
    }
    EXPECT_EQ(rep.FormingDocument(), shown);
    shown->PreviewClosed(); // the document goes by a queued call
    EXPECT_EQ(rep.FormingDocument(), nullptr);
    // processEvents runs the queued call that deletes the document before the recorder is put back
    // and a new forming starts.
    QCoreApplication::processEvents();
    ReportWindowFactories().Preview = recorder;
    Run(11, S("RL.dcf"), &params);
    EXPECT_EQ(Texts, QStringList({S("Борисов Борис Борисович"), S("Васильев Василий Васильевич")}));
}

// Payment sheets pay whole amounts with the default money rounding (one
// rouble, down): 1234.99 is paid 1234.00 and 0.99 is nothing to pay.
TEST_F(FastRepTest, PaymentSheetsPayByTheMoneyRounding)
{
    const qint32 zaitsev = Card("Зайцев Захар Захарович", 3, {{kOklad, 10, 1234.99}});
    const qint32 kopeikin = Card("Копейкин Кирилл Кириллович", 3, {{kOklad, 1, 0.99}});
    WriteTemplate(S("PV.dcf"), {{{btMasterData, {S("[Fio] [Vsego]")}}, {btReportSummary, {S("[SVsego]")}}}});
    T_yqIntegerList tabns;
    for (qint32 t : {zaitsev, kopeikin, Vasiliev, Borisov})
        tabns.AddInteger(t);
    T_PVVars params;
    params.TabnList = &tabns;
    // The descriptor is built directly, not through Run, to set VedRnd. With it, 1234.99 is paid
    // 1234 and 0.99 rounds to nothing to pay. Vasiliev's −500 is left out. The summary is 1234 +
    // 5220 = 6454.
    T_Vedom d;
    d.Tip = 41;
    d.Template = S("PV.dcf");
    d.VedRnd = true;
    rep.RunDocument(&d, &params);
    EXPECT_EQ(
        Texts, QStringList({S("Зайцев Захар Захарович ") + M(1234), S("Борисов Борис Борисович ") + M(5220), M(6454)}));
}

// The pay sheet the import makes of the predecessor's QO.RAS is the one
// the payment sheet by results pays by (definition 0).
TEST_F(FastRepTest, ThePaymentSheetByResultsPaysByTheImportedPaySheet)
{
    TClipperMVA ras;
    // The imported memory file gives the pay sheet a first column named "Imported". The payment
    // sheet by results, run with no RVNum, titles its column from that sheet.
    LoadClipperMemBytes(MemText("GRAF1", QByteArray("Imported").leftJustified(27, ' ') + "1"), ras);
    ASSERT_TRUE(ImportOldPaySheet(ras, {}));
    WriteTemplate(S("PV.dcf"), {{{btReportTitle, {S("[N.1]")}}, {btMasterData, {S("[Fio]")}}}});
    T_PVVars params;
    params.Podr = 3;
    Run(41, S("PV.dcf"), &params);
    ASSERT_FALSE(Texts.isEmpty());
    EXPECT_EQ(Texts.first(), S("Imported"));
}

TEST_F(FastRepTest, PropisSpellsAColumnAlsoWhenNegative)
{
    // Propis accepts blanks inside its brackets and column names with or without brackets. An
    // empty argument is left in the text unreplaced.
    WriteTemplate(S("SV.dcf"),
        {{{btMasterData, {S("[Propis( [V.1] )]"), S("[Propis(V.2)]"), S("[Propis()]"), S("[Propis(Vsego)]")}}}});
    T_PVVars params;
    params.Podr = 2;
    // Definition 8's first column sums salary, which Sidorov lacks, so it is empty and spells only
    // " руб. 00 коп.". Its second column sums his 1000 advance.
    PaySheet(8, {{S("Аванс"), {kOklad}}, {S("Долг"), {kAvans}}});
    T_yqIntegerList one;
    one.AddInteger(Sidorov);
    params.TabnList = &one;
    // Column 1 is empty, column 2 holds his deduction; the amount to pay is
    // a debt, spelled with its minus.
    Run(51, S("SV.dcf"), &params, 8);
    ASSERT_EQ(Texts.size(), 4);
    EXPECT_EQ(Texts[0], S(" руб. 00 коп."));
    EXPECT_EQ(Texts[1], S("Одна тысяча руб. 00 коп."));
    EXPECT_EQ(Texts[2], S("[Propis()]"));
    EXPECT_EQ(Texts[3], S("Минус одна тысяча руб. 00 коп."));
}

// Without decimals the words spell the total as printed, not its kopecks.
TEST_F(FastRepTest, TheAmountInWordsSpellsTheTotalAsPrinted)
{
    Card("Копейкин Кирилл Кириллович", 4, {{kOklad, 10, 1234.61}});
    WriteTemplate(S("RV.dcf"), {{{btReportSummary, {S("[SVsego] [Propis(SVsego)]")}}}});
    // With no decimals, 1234.61 is printed as 1235, and the words spell 1235 with 00 kopecks.
    Cfg.DecimalPos = 0;
    T_PVVars params;
    params.Podr = 4;
    Run(31, S("RV.dcf"), &params, 5);
    EXPECT_EQ(Texts, QStringList{S("1235 Одна тысяча двести тридцать пять руб. 00 коп.")});
}

// DesignTemplate picks the prototype from the template's file name (snPodr gives the SvodNach
// prototype with its variables and title) and resolves the save path in TxtDir. Only one designer
// runs at a time.
TEST_F(FastRepTest, TheDesignerTakesThePrototypeByPrefixOnceAtATime)
{
    struct TFake : IReportWindow {
        void BringToFront() override {}
    } window;
    int opened = 0;
    ReportWindowFactories().Design = [&](TDocument&, bool) -> IReportWindow* {
        ++opened;
        return &window;
    };
    rep.DesignTemplate(S("TXT\\snPodr.dcf"));
    ASSERT_NE(rep.DesignerDocument(), nullptr);
    EXPECT_EQ(rep.DesignerDocument()->Variables, rep.Prototype(S("SvodNach"))->Variables);
    EXPECT_EQ(rep.DesignerDocument()->Title, S("Свод по начислениям"));
    EXPECT_EQ(rep.DesignerDocument()->NameSaveFile, TxtDir + S("snPodr.dcf"));
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Containing(S("Конструктор уже запущен"));
        EXPECT_THROW(rep.DesignTemplate(S("RLA.dcf")), EAbort);
    }
    // DesignClosed releases the designer's document at once. processEvents then runs any queued
    // deletion before the next DesignTemplate.
    rep.DesignerDocument()->DesignClosed();
    EXPECT_EQ(rep.DesignerDocument(), nullptr);
    QCoreApplication::processEvents();
    // A name matching no prototype opens with no variables, and ".dcf" is appended to its save
    // name.
    rep.DesignTemplate(S("XX"));
    EXPECT_TRUE(rep.DesignerDocument()->Variables.isEmpty()) << "no prototype matches";
    EXPECT_EQ(rep.DesignerDocument()->NameSaveFile, TxtDir + S("XX.dcf"));
    // The refused call never reached the factory, so only two windows were opened.
    EXPECT_EQ(opened, 2);
}

// The build's copy of the shipped templates fills a new program folder's
// TXT/, and its catalogue forms every document on a data base that has no
// pay-sheet definition yet. Each document's text pages, every text with its
// place, match the committed reference (tests/fixtures/templates), so a layout
// change is a reviewed diff of a template and its reference; the PDFs read
// back with the figures, and the first page of each document goes to a PNG
// to look at. A second copy adds what is missing and keeps what is there.
TEST_F(FastRepTest, ShippedTemplatesFormEveryDocumentOfTheCatalogue)
{
    TxtDir = fx.ProgramPath() + S("TXT/");
    // The CMake script copies the shipped templates into TXT/. An ASSERT inside this lambda
    // returns only from the lambda, so the test continues after a failed copy.
    const auto copyTemplates = [&] {
        QProcess cmake;
        cmake.start(S(QOR_CMAKE),
            {S("-DFROM=" QOR_SHIPPED_TXT), S("-DTO=") + TxtDir, S("-P"),
                S(QOR_SOURCE_DIR "/resources/CopyMissing.cmake")});
        ASSERT_TRUE(cmake.waitForFinished());
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    };
    copyTemplates();
    // Each template is as the designer writes it: read and written again, it
    // keeps its bytes (no key the program drops, CP1251, CRLF).
    for (const QString& name : QDir(TxtDir).entryList({S("*.dcf")})) {
        TDocument doc;
        doc.LoadFromFile(TxtDir + name);
        doc.SaveToFile(txt_.filePath(name));
        EXPECT_EQ(ReadFileBytes(txt_.filePath(name)), ReadFileBytes(TxtDir + name)) << name.toStdString();
    }
    // A new data base: no definition but the one the clerk made for the
    // payment sheet by input (6).
    for (qint32 number : {0, 5, 7}) {
        T_RasVed none; // without columns its stored row goes
        none.Number = number;
        none.Save();
    }
    // The director and chief accountant numbers fill the signature lines, which the RV.dcf
    // expectations check.
    Cfg.TabnDirector = Petrov;
    Cfg.TabnGlBuh = Borisov;
    QString pdf, pages;
    // Each preview prints its pages 1..count to the current PDF path. It collects every text of
    // every page with its position, renders page 0 to a PNG named after the template, and closes
    // the preview.
    ReportWindowFactories().Preview = [&](TDocument& doc, const QString&, int count, bool) -> IReportWindow* {
        doc.SetPrintBackend(std::make_shared<TPdfPrintBackend>(pdf));
        doc.Print(1, count);
        pages.clear();
        for (int i = 0; i < doc.OutputPageCount(); ++i) {
            pages += S("--- page %1\n").arg(i + 1);
            // "text 38,60 #000000 'Abc'" -> "38,60 Abc"
            for (const QString& l : Replay(doc.OutputPage(i).Picture))
                if (l.startsWith(S("text ")))
                    pages += l.section(QLatin1Char(' '), 1, 1) + QLatin1Char(' ')
                        + l.mid(l.indexOf(QLatin1Char('\'')) + 1).chopped(1) + QLatin1Char('\n');
        }
        QImage img(doc.OutputPage(0).Sheet, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.drawPicture(0, 0, doc.OutputPage(0).Picture);
        p.end();
        QDir().mkpath(TestArtifactsDir());
        img.save(TestArtifactsDir() + S("/forming-") + QFileInfo(doc.NameSaveFile).completeBaseName() + S(".png"));
        doc.PreviewClosed();
        return nullptr;
    };
    int month = 0, year = 0, day = 0;
    DecodeDate(Cfg.Workdate, year, month, day);
    const QString period = MonthNameByNum(month) + QLatin1Char(' ') + QString::number(year);
    // Template -> department, the pay sheet the clerk chose, texts the PDF must hold.
    const QMap<QString, std::tuple<qint32, qint32, QStringList>> expected{
        {S("RLA.dcf"),
            {2, -1,
                {S("Расчетный лист за ") + period, S("Андреев Андрей Андреевич"), S("Алименты 1500,00"),
                    S("К выплате: 1805,00")}}},
        {S("RLB.dcf"), {2, -1, {S("Доплаты"), S("Итого удержано 1000,00"), S("К выплате: -1000,00")}}},
        {S("RV.dcf"),
            {2, -1,
                {S("Итого по подразделению 200,00 22000,00 13995,00 8205,00"),
                    S("Восемь тысяч двести пять руб. 00 коп."), S("Руководитель ______________ Петров Петр Петрович"),
                    S("Главный бухгалтер ______________ Борисов Борис Борисович"), S("Лист 1")}}},
        {S("PV.dcf"),
            {3, -1,
                {S("Платежная ведомость № 12 за ") + period, S("Борисов Борис Борисович 5220,00"),
                    S("Пять тысяч двести двадцать руб. 00 коп.")}}},
        {S("PVVvod.dcf"), {2, 6, {S("Петров Петр Петрович 3000,00"), S("Три тысячи руб. 00 коп.")}}},
        {S("SV.dcf"), {2, -1, {S("СПРАВКА"), S("Сидоров Сидор Сидорович"), S("к выплате -1000,00")}}},
        {S("SP.dcf"),
            {0, -1,
                {S("Подразделение 3 Склад"), S("Васильев Василий Васильевич 3000,00 3500,00 -500,00"),
                    S("Итого по предприятию 3000,00 4500,00 -1500,00")}}},
        {S("SNPredp.dcf"), {0, -1, {S("Предприятие"), S("Оклад 27000,00"), S("31000,00"), S("18275,00")}}},
        {S("SNPodr.dcf"), {3, -1, {S("Склад"), S("9000,00"), S("4280,00")}}},
    };
    int formed = 0;
    // Every document of every catalogue kind must have an entry in expected. The catalogue stores
    // no pay sheet (RVNum −1) until the entry sets the one the clerk chose. Num "12" appears as
    // the sheet's number.
    for (int kind = kFirstDocKind; kind <= kLastDocKind; ++kind) {
        T_Catalogue cat(kind);
        cat.Load();
        for (T_Vedom* d : cat.Docs) {
            SCOPED_TRACE(d->Template.toStdString());
            ASSERT_TRUE(expected.contains(d->Template));
            const auto& [podr, rvNum, texts] = expected[d->Template];
            EXPECT_EQ(d->RVNum, -1);
            pdf = txt_.filePath(d->Template + S(".pdf"));
            d->RVNum = rvNum;
            T_PVVars params;
            params.Podr = podr;
            params.Num = S("12");
            rep.RunDocument(d, &params);
            // The document's name plus the collected page texts are compared with
            // templates/<base>.txt from the references.
            ExpectReference(S("templates"), QFileInfo(d->Template).completeBaseName() + S(".txt"),
                d->Name + QLatin1Char('\n') + pages);
            QProcess p;
            p.start(S("pdftotext"), {S("-layout"), pdf, S("-")});
            ASSERT_TRUE(p.waitForFinished());
            // pdftotext -layout keeps the columns in place, and simplified() collapses runs of
            // blanks, so the expected phrases can use single spaces.
            const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
            for (const QString& t : texts)
                EXPECT_TRUE(text.contains(t)) << t.toStdString() << " not in\n" << text.toStdString();
            ++formed;
        }
    }
    EXPECT_EQ(formed, 9);

    // A second copy adds what is missing and keeps what the clerk redesigned.
    QFile mine(TxtDir + S("SV.dcf"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    ASSERT_TRUE(QFile::remove(TxtDir + S("SP.dcf")));
    copyTemplates();
    EXPECT_EQ(ReadFileBytes(TxtDir + S("SP.dcf")), ReadFileBytes(S(QOR_SHIPPED_TXT "/SP.dcf")));
    EXPECT_EQ(ReadFileBytes(TxtDir + S("SV.dcf")), QByteArray("mine"));
}

TEST_F(FastRepTest, AlgorithmsAndHelpLists)
{
    // FillAlgorithms lists nine algorithms. The second entry is the one-column pay slip with
    // algorithm number 21. An unknown number such as 99 finds nothing.
    TStringItems items;
    rep.FillAlgorithms(items);
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[1], (TStringItem{S("Расчетные листы (1 колонка)"), 21}));
    EXPECT_EQ(rep.FindAlgorithm(42)->Name, S("Платежная ведомость по входным данным"));
    EXPECT_EQ(rep.FindAlgorithm(99), nullptr);
    // Titles of the lists each prototype offers, in order.
    const auto titles = [&](const char* proto) {
        QStringList out;
        for (const QString& l : rep.Prototype(S(proto))->Variables)
            if (!l.contains(QLatin1Char('|')))
                out << l;
        return out;
    };
    EXPECT_EQ(titles("SvodNach"),
        QStringList({S("Общие данные"), S("Начисления и удержания"), S("Стандартные данные отчета")}));
    EXPECT_EQ(titles("PlVed"),
        QStringList({S("Общие данные"), S("Подразделение"), S("Данные работника"), S("Платежная ведомость"),
            S("Стандартные данные отчета")}));
}

// Each help list line is a title or a tab-indented "name | what it prints",
// and every variable a prototype offers is answered by its document.
TEST_F(FastRepTest, EveryOfferedVariableIsAnswered)
{
    struct TProto {
        const char* Name;
        qint32 Tip;
        qint32 RVNum;
        int Band; // the band where every variable has its data
        qint32 Podr;
    };
    const QList<TProto> protos{{"RLA", 11, -1, btDetailData, 2}, {"RLB", 21, -1, btSubdetailData, 2},
        {"RasVed", 31, 5, btMasterData, 2}, {"PlVed", 42, 6, btMasterData, 2}, {"Sprav", 51, 5, btMasterData, 2},
        {"SpravPredp", 61, 5, btDetailData, 0}, {"SvodNach", 71, -1, btMasterData, 0}};
    for (const TProto& p : protos) {
        SCOPED_TRACE(p.Name);
        QStringList texts;
        // Each variable line starts with a tab and holds a name before the bar and a non-empty
        // description after it; the check that the bar index exceeds 1 ensures a name. "<k>" is
        // replaced by 1, and the line becomes the text "name=[name]". Any '[' left in the output
        // marks a variable the document did not answer.
        for (const QString& line : rep.Prototype(S(p.Name))->Variables) {
            if (!line.startsWith(QLatin1Char('\t'))) {
                EXPECT_FALSE(line.contains(QLatin1Char('|'))) << line.toStdString();
                continue;
            }
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            ASSERT_GT(bar, 1) << line.toStdString();
            EXPECT_FALSE(line.mid(bar + 1).trimmed().isEmpty()) << line.toStdString();
            const QString name = line.left(bar).trimmed().replace(S("<k>"), S("1"));
            texts << name + S("=[") + name + QLatin1Char(']');
        }
        ASSERT_GT(texts.size(), 20);
        WriteTemplate(S("ALL.dcf"), {{{p.Band, texts}}});
        T_PVVars params;
        params.Podr = p.Podr;
        Run(p.Tip, S("ALL.dcf"), &params, p.RVNum);
        // The band sits where the prototype has data for every variable, so it prints at least
        // once. Each of its texts must come back with every bracket replaced.
        ASSERT_GE(Texts.size(), texts.size());
        for (const QString& t : Texts)
            EXPECT_FALSE(t.contains(QLatin1Char('['))) << t.toStdString();
    }
}

} // namespace
