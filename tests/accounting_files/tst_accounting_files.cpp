/*
 * Tests how downloaded tax slips and accounting reports are named, checked and saved. The naming
 * and checking functions are table-driven: a slot ending in _data fills rows, and the slot of the
 * same name compares one row per run. The save tests queue an answer in the window's scripted
 * dialogs, run the saver's task to its end, then look at the recorded request and at the temporary
 * folder. The answer has to be queued before the task runs. Engine, page and folder are made anew
 * for each run, so requests and files never carry over.
 */
#include <memory>

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "core/api_exception.h"
#include "core/safe_file_name.h"
#include "data/accounting/accounting_files.h"
#include "engine/engine.h"
#include "models/accounting/accounting_export_format.h"
#include "models/accounting/tax_slip_download.h"
#include "support/run_task.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_windows.h"

using namespace Qt::StringLiterals;
using namespace app;

namespace {

// Written out in full, so a change of wording in the savers shows up as a failure in
// failedSaves().
const QString taxSlipsSaveFailure = u"Unable to save the tax slips. Choose another location and try again."_s;
const QString exportSaveFailure = u"Unable to save the file. Choose another location and try again."_s;

// A file that can't be opened reads as empty. The callers compare with bytes that are not empty,
// so a missing file still fails the comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the task by value and moves it on, because a QCoro task can't be copied. An empty result
// means that no ApiException came out, so a save that unexpectedly succeeds can't match an
// expected message.
template <class T> QString failureText(QCoro::Task<T> task) {
    const auto error = testing::failure<ApiException>(std::move(task));
    return error ? error->message() : QString();
}

// The counterpart of failureText() for plain calls. An empty result means the check passed; an
// exception of another type is not caught here and escapes to the test.
QString checkFailure(const std::function<void()>& check) {
    try {
        check();
    } catch (const ApiException& error) {
        return error.message();
    }
    return {};
}

} // namespace

// QTest calls init() and cleanup() around every row of a table, not just once for each test
// function.
class AccountingFilesTest : public QObject {
    Q_OBJECT

    // A page inside a window's engine, whose scripted file dialogs the savers use.
    std::unique_ptr<engine::Engine> m_engine;
    // Never deleted by this class. init() hands it to the engine and sets a new one for the next
    // run, so the pointer must not be used after cleanup().
    QWidget* m_page = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;

    // Asks the current engine on each call, so it is usable only between init() and cleanup().
    testing::ScriptedFileDialogs& dialogs() { return testing::TestWindows::fileDialogs(*m_engine); }
    QString pathOf(const QString& name) const { return m_folder->filePath(name); }

private Q_SLOTS:
    void init() {
        m_engine = testing::makeTestEngine();
        m_page = new QWidget;
        // The savers reach the dialogs through the widget they are given. Without this step the
        // page would belong to no window, and saves would fail like the one with the loose widget
        // in failedSaves().
        m_engine->setContent(m_page);
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        // The engine goes before the folder, whose destructor deletes the directory with whatever
        // the test saved in it.
        m_engine.reset();
        m_folder.reset();
    }

    void safeFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        // Each unwanted character becomes one dash, the tab and the delete character included, so
        // the name keeps its length.
        QTest::newRow("windows characters and controls")
            << u"a<b>c:d\"e/f\\g|h?i*j\tk\u007fl.pdf"_s << u"a-b-c-d-e-f-g-h-i-j-k-l.pdf"_s;
        // Neighbouring characters are not merged into one dash: the two controls before ".zip"
        // give two.
        QTest::newRow("bidirectional controls")
            << u"x\u202Efdp.exe\u2066\u2069.zip"_s << u"x-fdp.exe--.zip"_s;
        // Blanks and dots are stripped from both ends in whatever mix they come, and the no-break
        // space counts as a blank.
        QTest::newRow("blanks and dots around") << u" \u00a0..report.pdf.. "_s << u"report.pdf"_s;
        // Nothing is left to keep, and the result is empty rather than a default name.
        QTest::newRow("only dots") << u"..."_s << QString();
        QTest::newRow("device name") << u"con.pdf"_s << u"_con.pdf"_s;
        // The device test looks at what stands before the first dot and ignores case: here that is
        // LPT9, not "LPT9.tar". The underscore goes in front and the rest stays as it was.
        QTest::newRow("device with two extensions") << u"LPT9.tar.gz"_s << u"_LPT9.tar.gz"_s;
        QTest::newRow("device without extension") << u"Aux"_s << u"_Aux"_s;
        QTest::newRow("not a device: COM0") << u"COM0.pdf"_s << u"COM0.pdf"_s;
        QTest::newRow("not a device: a longer word") << u"CONSOLE.pdf"_s << u"CONSOLE.pdf"_s;
        // 296 letters and the 4 bytes of ".zip" make 300. The cut is taken from the letters,
        // leaving 251 + 4 = 255, so the file type survives.
        QTest::newRow("300 bytes keep the extension")
            << QString(296, u'a') + u".zip"_s << QString(251, u'a') + u".zip"_s;
        // 2 bytes each: 125 of them and ".zip" are 254 bytes, a 126th would pass 255.
        QTest::newRow("a cut never splits a character")
            << QString(200, u'é') + u".zip"_s << QString(125, u'é') + u".zip"_s;
    }
    void safeFileNames() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeFileName(name), safe);
        QVERIFY(safeFileName(name).toUtf8().size() <= 256);
    }

    void taxSlipFilenames_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("name");
        // The expected result whenever the header gives no usable name ending in .zip.
        const QString fallback = u"T4_2024.zip"_s;
        // An empty header stands for none.
        QTest::newRow("no header") << QString() << fallback;
        QTest::newRow("plain, quoted") << u"attachment; filename=\"T4 slips.zip\""_s << u"T4 slips.zip"_s;
        // A well-formed name is still turned down when its extension is not .zip; case doesn't
        // matter, as the next row shows.
        QTest::newRow("plain, another kind") << u"attachment; filename=report.pdf"_s << fallback;
        QTest::newRow("extended, case of the extension kept")
            << u"attachment; filename*=UTF-8''T4%20slips.ZIP"_s << u"T4 slips.ZIP"_s;
        // The extended form wins although the plain one comes first. Its parameter name and
        // character set are matched in any case, blanks around the equals sign are allowed, and
        // %C3%A9 is the UTF-8 form of é.
        QTest::newRow("extended before plain")
            << u"attachment; filename=\"plain.zip\"; FILENAME* = utf-8''ext%C3%A9.zip"_s << u"exté.zip"_s;
        // Folders are dropped up to the last slash before the colon becomes a dash. safeFileName()
        // alone would turn the slashes into dashes and keep the folder names.
        QTest::newRow("path and colon") << u"attachment; filename=../../a:b.zip"_s << u"a-b.zip"_s;
        QTest::newRow("dot dot") << u"attachment; filename=.."_s << fallback;
        // An extended name that can't be decoded is given up as a whole, and the plain one is
        // tried before the fallback.
        QTest::newRow("malformed escape, then plain")
            << u"attachment; filename*=UTF-8''bad%zz.zip; filename=x.zip"_s << u"x.zip"_s;
        QTest::newRow("not UTF-8, then plain")
            << u"attachment; filename*=UTF-8''%FF%FE.zip; filename=\"y.zip\""_s << u"y.zip"_s;
        // Unlike safeFileName(), which would put an underscore in front, a device name in the
        // header leads to the fallback.
        QTest::newRow("device name") << u"attachment; filename=CON.zip"_s << fallback;
        // The dot at the end is removed before the extension is judged; otherwise the name would
        // not count as a .zip.
        QTest::newRow("trailing dot") << u"attachment; filename=\"slips.zip.\""_s << u"slips.zip"_s;
        QTest::newRow("only an extension") << u"attachment; filename=\" .zip\""_s << fallback;
        // %E2%80%AE decodes to U+202E, which becomes a dash. Cleaning therefore has to come after
        // decoding, as the escaped text has nothing to replace.
        QTest::newRow("right-to-left override")
            << u"attachment; filename*=UTF-8''slips%E2%80%AEpiz.exe.zip"_s << u"slips-piz.exe.zip"_s;
        QTest::newRow("300 bytes") << u"attachment; filename="_s + QString(296, u'b') + u".zip"_s
                                   << QString(251, u'b') + u".zip"_s;
    }
    void taxSlipFilenames() {
        QFETCH(QString, header);
        QFETCH(QString, name);
        QCOMPARE(taxSlipFilename(header.isEmpty() ? std::nullopt : std::optional(header), u"T4_2024.zip"_s),
                 name);
    }

    void taxSlipFileChecks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        // An empty failure means that the bytes are accepted.
        QTest::addColumn<QString>("failure");
        const QString pdf = u"Quorvane did not return a valid PDF tax slip file. Please try again."_s;
        const QString xml = u"Quorvane did not return a valid XML tax slip file. Please try again."_s;
        const QString zip = u"Quorvane did not return a valid ZIP tax slip file. Please try again."_s;
        // PDF is checked loosely: a byte order mark and blanks may come first, and the letters may
        // be in either case. validateReportExport() allows none of this.
        QTest::newRow("pdf after a mark and blanks")
            << QByteArray("\xEF\xBB\xBF \r\n%PDF-1.7") << u"pdf"_s << QString();
        QTest::newRow("pdf in lower case") << QByteArray("%pdf-1.4") << u"pdf"_s << QString();
        QTest::newRow("html as pdf") << QByteArray("<html>") << u"pdf"_s << pdf;
        QTest::newRow("xml") << QByteArray("<?xml version=\"1.0\"?><Return/>") << u"xml"_s << QString();
        // An XML declaration at the start is not enough. An html tag further in, in any case,
        // marks the content as an error page.
        QTest::newRow("xml holding html")
            << QByteArray("<?xml version=\"1.0\"?><x><HTML><body>error</body></x>") << u"xml"_s << xml;
        QTest::newRow("html document as xml") << QByteArray("  <!DOCTYPE html><p>") << u"xml"_s << xml;
        QTest::newRow("zip") << QByteArray("PK\x03\x04rest") << u"zip"_s << QString();
        // All four leading bytes are needed, and unlike a PDF, a ZIP may have nothing in front of
        // them.
        QTest::newRow("three zip bytes") << QByteArray("PK\x03") << u"zip"_s << zip;
        QTest::newRow("zip after a mark") << QByteArray("\xEF\xBB\xBFPK\x03\x04") << u"zip"_s << zip;
        // The kind is judged before the content can help: good PDF bytes are refused for an
        // unknown kind, and the message shows that kind in capitals.
        QTest::newRow("another kind")
            << QByteArray("%PDF-1.7") << u"txt"_s
            << u"Quorvane did not return a valid TXT tax slip file. Please try again."_s;
    }
    void taxSlipFileChecks() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        QCOMPARE(checkFailure([&] { validateTaxSlipDownload(bytes, kind); }), failure);
    }

    void reportChecks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<AccountingExportFormat>("format");
        QTest::addColumn<bool>("valid");
        QTest::newRow("pdf") << QByteArray("%PDF-1.7\n") << AccountingExportFormat::pdf << true;
        QTest::newRow("pdf in lower case") << QByteArray("%pdf-1.7") << AccountingExportFormat::pdf << false;
        // The dash after "%PDF" belongs to the required start, so four bytes are too few.
        QTest::newRow("four bytes of pdf") << QByteArray("%PDF") << AccountingExportFormat::pdf << false;
        QTest::newRow("pdf after a mark")
            << QByteArray("\xEF\xBB\xBF%PDF-1.7") << AccountingExportFormat::pdf << false;
        // CSV has no signature of its own. It is accepted unless it is empty or looks like
        // something else, and the rows below go through those cases.
        QTest::newRow("csv after a mark and blanks")
            << QByteArray("\xEF\xBB\xBF \r\nAccount,Debit\r\n1,2\r\n") << AccountingExportFormat::csv << true;
        QTest::newRow("html as csv") << QByteArray("\n<!DOCTYPE html><html>") << AccountingExportFormat::csv
                                     << false;
        QTest::newRow("xml as csv") << QByteArray("<?xml version=\"1.0\"?>") << AccountingExportFormat::csv
                                    << false;
        QTest::newRow("json object as csv")
            << QByteArray("{\"error\":\"x\"}") << AccountingExportFormat::csv << false;
        QTest::newRow("json list as csv") << QByteArray(" [1,2]") << AccountingExportFormat::csv << false;
        QTest::newRow("pdf as csv") << QByteArray("%PDF-1.4") << AccountingExportFormat::csv << false;
        // The size is given because a QByteArray made from a bare literal ends at the first NUL.
        // The 8 bytes are seven characters and the NUL itself.
        QTest::newRow("a NUL in the head")
            << QByteArray("a,b\r\n1,\0", 8) << AccountingExportFormat::csv << false;
        // Only the beginning is searched for NULs: one at offset 7 is found, one at offset 600 is
        // not.
        QTest::newRow("a NUL after the head")
            << QByteArray(600, 'a') + QByteArray(1, '\0') << AccountingExportFormat::csv << true;
        QTest::newRow("empty csv") << QByteArray() << AccountingExportFormat::csv << false;
        QTest::newRow("xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest")
                             << AccountingExportFormat::xls << true;
        // The signature is eight bytes long, so a file cut after the seventh is refused.
        QTest::newRow("seven bytes of xls")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A") << AccountingExportFormat::xls << false;
        QTest::newRow("zip workbook as xls")
            << QByteArray("PK\x03\x04rest") << AccountingExportFormat::xls << false;
    }
    void reportChecks() {
        QFETCH(QByteArray, bytes);
        QFETCH(AccountingExportFormat, format);
        QFETCH(bool, valid);
        const QString message = checkFailure([&] { validateReportExport(bytes, format); });
        // The label comes from the model, so this comparison follows a renamed label and pins only
        // the words around it.
        QCOMPARE(message,
                 valid ? QString()
                       : u"The server did not return a valid "_s + label(format) + u". Please try again."_s);
    }

    void downloadMapForm() {
        // The bytes include a NUL and 0xff, so a round trip that treated them as text would lose
        // or change them. The size of 6 keeps the NUL from ending the literal early.
        const TaxSlipDownload download{QByteArray("PK\x03\x04\x00\xff", 6), u"T4.zip"_s,
                                       u"application/zip"_s};
        QCOMPARE(TaxSlipDownload::fromJson(download.toJson()), download);

        // A list of whole numbers, each kept to its lowest 8 bits.
        const QCborMap listed{{u"bytes"_s, QCborArray{80, 75, 256 + 3, -252}},
                              {u"filename"_s, u"a.zip"_s},
                              {u"contentType"_s, u"application/zip"_s}};
        // 80 and 75 are P and K, 256 + 3 keeps 3, and -252 + 256 gives 4.
        QCOMPARE(TaxSlipDownload::fromJson(listed).bytes, QByteArray("PK\x03\x04"));

        // A text or a fraction within the list, a text in place of the list, and an undefined
        // value. One bad element refuses the whole list; it is neither skipped nor rounded.
        for (const QCborValue& bytes : {QCborValue(QCborArray{1, u"2"_s}), QCborValue(QCborArray{1.5}),
                                        QCborValue(u"PK"_s), QCborValue()}) {
            QCOMPARE(checkFailure([&] {
                         TaxSlipDownload::fromJson(QCborMap{{u"bytes"_s, bytes}});
                     }),
                     u"Quorvane returned an invalid tax slip file."_s);
        }
    }

    void savesTaxSlips_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("contentType");
        // The suggested name and the extension are what the dialog should receive. An empty
        // extension means that it offers any file.
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("extension");
        // A name that is missing or blank is replaced by "TaxSlips" and an extension taken from
        // the content type.
        QTest::newRow("no name, zip") << QString() << u"application/zip"_s << u"TaxSlips.zip"_s << u"zip"_s;
        QTest::newRow("blank name, pdf") << u"  "_s << u"application/pdf"_s << u"TaxSlips.pdf"_s << u"pdf"_s;
        QTest::newRow("blank name, xml")
            << u"\u00a0 "_s << u"application/xml"_s << u"TaxSlips.xml"_s << u"xml"_s;
        // A content type without a known extension counts as zip.
        QTest::newRow("no name, unknown type")
            << QString() << u"text/plain"_s << u"TaxSlips.zip"_s << u"zip"_s;
        // Once there is a name, its own extension decides and not the content type: "slips.txt" is
        // kept even though the content is a ZIP.
        QTest::newRow("another extension offers any file")
            << u"slips.txt"_s << u"application/zip"_s << u"slips.txt"_s << QString();
        // The slash and the colon both become dashes. CON is then no longer all that stands before
        // the dot, so no underscore is added. The extension goes to the dialog in lower case.
        QTest::newRow("name of another window, cleaned again")
            << u"a/b:CON.ZIP"_s << u"application/zip"_s << u"a-b-CON.ZIP"_s << u"zip"_s;
        QTest::newRow("device name") << u"con.zip"_s << u"application/zip"_s << u"_con.zip"_s << u"zip"_s;
    }
    void savesTaxSlips() {
        QFETCH(QString, filename);
        QFETCH(QString, contentType);
        QFETCH(QString, suggested);
        QFETCH(QString, extension);
        const QByteArray bytes("PK\x03\x04 slips");
        // The answered path has no extension, and the file is expected at exactly that path: the
        // saver adds nothing to what the dialog returns.
        dialogs().answerPath(pathOf(u"saved"_s));
        QVERIFY(testing::run(saveTaxSlipDownload(m_page, TaxSlipDownload{bytes, filename, contentType})));
        // Holds for every row because init() gives each one new dialogs.
        QCOMPARE(dialogs().requests.size(), 1);
        const auto& request = dialogs().requests.constFirst();
        QCOMPARE(request.parent, m_page);
        QCOMPARE(request.options.title, u"Save tax slips"_s);
        QCOMPARE(request.options.suggestedName, suggested);
        QCOMPARE(request.options.extension, extension);
        QCOMPARE(readFile(pathOf(u"saved"_s)), bytes);
    }

    void savesAccountingExports() {
        // Each save takes one answer, and the requests are recorded in the order of the saves.
        dialogs().answerPath(pathOf(u"ledger.csv"_s));
        QVERIFY(testing::run(
            saveAccountingExport(m_page, QByteArray("a,b\r\n"), AccountingExportFormat::csv, u"Q2: a/b"_s)));
        dialogs().answerPath(pathOf(u"aux.pdf"_s));
        QVERIFY(testing::run(
            saveAccountingExport(m_page, QByteArray("%PDF-1.7"), AccountingExportFormat::pdf, u"aux"_s)));
        QCOMPARE(dialogs().requests.size(), 2);
        const plugins::SaveFileOptions& csv = dialogs().requests.at(0).options;
        QCOMPARE(csv.title, u"Export CSV"_s);
        // "Q2: a/b" has its colon and slash replaced while the blank stays, and then gets ".csv".
        // This affects only the suggestion: the file itself goes to ledger.csv, the path that was
        // answered.
        QCOMPARE(csv.suggestedName, u"Q2- a-b.csv"_s);
        QCOMPARE(csv.extension, u"csv"_s);
        QCOMPARE(dialogs().requests.at(1).options.title, u"Export PDF"_s);
        QCOMPARE(dialogs().requests.at(1).options.suggestedName, u"_aux.pdf"_s);
        QCOMPARE(readFile(pathOf(u"ledger.csv"_s)), QByteArray("a,b\r\n"));
        QCOMPARE(readFile(pathOf(u"aux.pdf"_s)), QByteArray("%PDF-1.7"));
    }

    void cancelledSavesWriteNothing() {
        // One answer for each of the two saves below.
        dialogs().answerCancel();
        dialogs().answerCancel();
        // Cancelling is an ordinary outcome: the task returns false and throws nothing.
        QCOMPARE(testing::run(saveTaxSlipDownload(m_page, TaxSlipDownload{"PK\x03\x04", u"a.zip"_s, {}})),
                 false);
        QCOMPARE(testing::run(saveAccountingExport(m_page, "%PDF-", AccountingExportFormat::pdf, u"a"_s)),
                 false);
        QVERIFY(QDir(m_folder->path()).isEmpty());
    }

    void failedSaves() {
        // A folder in place of the file: the write fails and leaves the folder as it was.
        const QString folder = pathOf(u"taken"_s);
        QVERIFY(QDir().mkdir(folder));
        dialogs().answerPath(folder);
        QCOMPARE(failureText(saveTaxSlipDownload(m_page, TaxSlipDownload{"PK\x03\x04", u"a.zip"_s, {}})),
                 taxSlipsSaveFailure);
        // The parent folders don't exist. The saver must not create them, which the listing below
        // confirms.
        dialogs().answerPath(pathOf(u"missing/folder/a.pdf"_s));
        QCOMPARE(failureText(saveAccountingExport(m_page, "%PDF-", AccountingExportFormat::pdf, u"a"_s)),
                 exportSaveFailure);
        // Here the dialog itself fails and no path is ever known, yet the user gets the same
        // message as for a failed write.
        dialogs().answerFailure();
        QCOMPARE(failureText(saveAccountingExport(m_page, "%PDF-", AccountingExportFormat::pdf, u"a"_s)),
                 exportSaveFailure);
        // Checked after all three failures, so a partly written file left by any of them would
        // show up beside the folder.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{u"taken"_s});
        QVERIFY(QDir(folder).isEmpty());

        // A widget of no window has no dialog to ask.
        QWidget loose;
        // No answer is queued, as the save has to fail before any dialog is asked.
        QCOMPARE(failureText(saveAccountingExport(&loose, "%PDF-", AccountingExportFormat::pdf, u"a"_s)),
                 exportSaveFailure);
    }
};

Q_DECLARE_METATYPE(AccountingExportFormat)

QTEST_MAIN(AccountingFilesTest)
#include "tst_accounting_files.moc"
