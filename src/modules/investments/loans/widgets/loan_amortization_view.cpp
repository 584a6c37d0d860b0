/*
 * Shows one loan's amortization schedule in a table with its totals and a check, and hands the
 * same table on as CSV, PDF or a printout. The constructor builds the widgets and then loads the
 * schedule, which fill_schedule writes row by row. The exports and the printout read the table's
 * cells, not the schedule, so they follow the rows as they stand in the table. Long work reports
 * through a callback that answers false to stop: either the caller's step or a progress dialog
 * made here. Failures reach the user through prompts_.
 */
#include "modules/investments/loans/widgets/loan_amortization_view.h"

#include "core/base/number_format.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/common/widgets/loan_widget_support.h"
#include "modules/investments/common/widgets/widget_support.h"

#include "core/table/csv_codec.h"
#include "core/table/table.h"

#include "core/base/atomic_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QFont>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// The table's column indexes, in display order. The header titles and the placeholder row must
// list their texts in this same order, and loops over the money columns count on Principal to
// Balance being adjacent and last.
enum Column { Number, Date, Principal, Interest, Total, Balance, ColumnCount };

// A window-modal progress dialog with "Cancel".
std::unique_ptr<QProgressDialog> progress_dialog(const QString& text, int maximum, QWidget* parent)
{
    auto progress = std::make_unique<QProgressDialog>(text, u"Cancel"_s, 0, maximum, parent);
    // For a modal dialog setValue also processes pending events, so a click on Cancel is noticed
    // although the work runs on the GUI thread.
    progress->setWindowModality(Qt::WindowModal);
    return progress;
}

QLabel* coloured(const QString& text, const char* colour)
{
    QLabel* label = plain(text);
    label->setStyleSheet(u"font-weight: bold; color: "_s + QLatin1String(colour) + u';');
    return label;
}

} // namespace

// The loan is copied into loan_, but prompts_ stays a reference, so the prompts object must
// outlive this view.
LoanAmortizationView::LoanAmortizationView(const LoanDetails& loan, const UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), loan_(loan), prompts_(prompts)
{
    const LoanSummaryStats stats = get_loan_summary_stats(loan, clock::today());
    auto* info = new QGroupBox(u"Loan Amortization Schedule"_s);
    auto* grid = new QGridLayout(info);
    const std::vector<std::pair<QString, QString>> facts{
        {u"Loan Amount:"_s, format_money(loan.outstanding_amount)},
        {u"Interest Rate:"_s, format_fixed(loan.interest_rate, 2) + u"% per annum"_s},
        {u"Total Loan Tenure:"_s, QString::number(loan.net_tenure) + u" months"_s},
        {u"Remaining Period:"_s, QString::number(loan.remaining_period_months) + u" months"_s},
        {u"EMI Amount:"_s, format_money(schedule_instalment(loan))},
        {u"Total Interest:"_s, format_money(stats.total_interest)},
        {u"Total Amount Payable:"_s, format_money(stats.total_amount_payable)}};
    // Four label and value pairs fit on a grid row, each pair taking two columns. Fact 5 lands in
    // row 5 / 4 = 1, with its label in column (5 % 4) * 2 = 2 and its value in column 3.
    for (int i = 0; i < int(facts.size()); ++i) {
        grid->addWidget(plain(facts[std::size_t(i)].first), i / 4, (i % 4) * 2);
        grid->addWidget(plain(facts[std::size_t(i)].second, true), i / 4, (i % 4) * 2 + 1);
    }

    auto* controls = new QGroupBox(u"Controls"_s);
    auto* controls_row = new QHBoxLayout(controls);
    search_edit = new QLineEdit;
    search_edit->setPlaceholderText(u"Enter payment number or date (e.g., '12' or 'Jan 2024')"_s);
    controls_row->addWidget(plain(u"Search Payment:"_s));
    controls_row->addWidget(search_edit);
    controls_row->addStretch();
    auto* csv_btn = new QPushButton(u"📄 Export CSV"_s);
    csv_btn->setToolTip(u"Export amortization schedule to CSV file"_s);
    auto* pdf_btn = new QPushButton(u"📑 Export PDF"_s);
    pdf_btn->setToolTip(u"Export amortization schedule to PDF file"_s);
    auto* print_btn = new QPushButton(u"🖨️ Print"_s);
    print_btn->setToolTip(u"Print amortization schedule"_s);
    controls_row->addWidget(csv_btn);
    controls_row->addWidget(pdf_btn);
    controls_row->addWidget(print_btn);
    // The lambdas drop the button's checked flag and call with no arguments, so the user is asked
    // for a path or printer and the methods show their own progress.
    connect(csv_btn, &QPushButton::clicked, this, [this] { export_amortization_csv(); });
    connect(pdf_btn, &QPushButton::clicked, this, [this] { export_amortization_pdf(); });
    connect(print_btn, &QPushButton::clicked, this, [this] { print_amortization_schedule(); });

    schedule_table = new QTableWidget(0, ColumnCount);
    // These titles are read back from the header by the CSV export and by document(), so a change
    // here also changes the exported files and the printout.
    setup_record_table(schedule_table,
                       {u"Payment #"_s, u"Payment Date"_s, u"Principal (₹)"_s, u"Interest (₹)"_s,
                        u"Total Payment (₹)"_s, u"Remaining Balance (₹)"_s},
                       true);
    use_cell_colours(schedule_table);
    QHeaderView* header = schedule_table->horizontalHeader();
    // No sort column until the user picks one: each fill keeps the list order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionResizeMode(Number, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Date, QHeaderView::ResizeToContents);
    // The four money columns share the width left over by the two that fit their contents.
    for (int c = Principal; c <= Balance; ++c)
        header->setSectionResizeMode(c, QHeaderView::Stretch);

    auto* totals = new QGroupBox(u"Cumulative Totals"_s);
    auto* totals_row = new QHBoxLayout(totals);
    principal_total = coloured(u"Total Principal: ₹0"_s, "#2E8B57");
    interest_total = coloured(u"Total Interest: ₹0"_s, "#DC143C");
    payments_total = coloured(u"Total Payments: ₹0"_s, "#4169E1");
    totals_row->addWidget(principal_total);
    totals_row->addWidget(plain(u"|"_s));
    totals_row->addWidget(interest_total);
    totals_row->addWidget(plain(u"|"_s));
    totals_row->addWidget(payments_total);
    totals_row->addStretch();

    auto* check = new QGroupBox(u"Schedule Validation"_s);
    auto* check_row = new QHBoxLayout(check);
    validation_label = coloured(u"⏳ Validating schedule..."_s, "gray");
    check_row->addWidget(validation_label);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(controls);
    layout->addWidget(schedule_table, 1);
    layout->addWidget(totals);
    layout->addWidget(check);

    connect(search_edit, &QLineEdit::textChanged, this, &LoanAmortizationView::filter_amortization_table);
    // Loading comes last because it writes to the table, the three total labels and the validation
    // label, which must all exist by then.
    load_amortization_data();
}

void LoanAmortizationView::load_amortization_data()
{
    std::unique_ptr<QProgressDialog> progress;
    // A tenure of 60 months or less fills without a dialog; 61 is the first that gets one.
    if (loan_.net_tenure > 60) {
        progress = progress_dialog(u"Generating amortization schedule..."_s, 100, this);
        progress->setValue(10);
    }
    // Without a dialog the answer is always to go on. With one, the value is set before the cancel
    // flag is read, since setting it is what lets a waiting click through.
    const auto go_on = [&](int value) {
        if (!progress)
            return true;
        progress->setValue(value);
        return !progress->wasCanceled();
    };
    try {
        fill_schedule(go_on);
    } catch (const std::exception& e) {
        // The exception may have left fill_schedule between switching updates off and on again;
        // without this the table would stop repainting.
        schedule_table->setUpdatesEnabled(true);
        // The progress dialog goes away before the message appears, so the two modal windows do
        // not compete.
        progress.reset();
        prompts_.tell(this, QMessageBox::Warning, u"Error"_s,
                      u"Failed to load amortization data: "_s + QString::fromUtf8(e.what()));
    }
}

void LoanAmortizationView::fill_schedule(const std::function<bool(int)>& go_on)
{
    const AmortizationSchedule schedule = generate_amortization_schedule(loan_, clock::today());
    // The answer is ignored here. A cancel made this early stays set in the dialog and takes
    // effect at the first check inside the row loop.
    go_on(50);
    // With no schedule the table gets a single placeholder row instead of staying blank. The list
    // must hold one text for each column, as the loop reads all ColumnCount of them.
    if (schedule.empty()) {
        schedule_table->setRowCount(1);
        const QStringList cells{u"No data"_s, u"Unable to generate"_s, u"₹0"_s, u"₹0"_s, u"₹0"_s, u"₹0"_s};
        for (int c = 0; c < ColumnCount; ++c)
            schedule_table->setItem(0, c, text_item(cells[c]));
        return;
    }
    const ScheduleCheck check = validate_amortization_schedule(loan_, schedule);
    go_on(70);
    // A failed check only warns: the rows are still shown, and the label at the bottom repeats the
    // number of issues once the fill is complete.
    if (!check.valid)
        prompts_.tell(this, QMessageBox::Warning, u"Amortization Validation Warning"_s,
                      u"Schedule validation found issues:\n"_s + check.errors.join(u'\n'));

    // Month names are English whatever the system locale, so that a search such as 'Jan 2024'
    // matches the Date cells.
    const QLocale english(QLocale::English);
    QFont bold;
    bold.setBold(true);
    bold.setPointSize(10);
    double principal = 0, interest = 0, total = 0;
    // Repainting is off while the cells are set. Both exits below, cancelled and complete, must
    // call end_fill and switch updates on again.
    schedule_table->setUpdatesEnabled(false);
    begin_fill(schedule_table, int(schedule.size()));
    for (int row = 0; row < int(schedule.size()); ++row) {
        const AmortizationRow& r = schedule[std::size_t(row)];
        // The totals add the schedule's own amounts, not the formatted cell texts.
        principal += r.principal_amount;
        interest += r.interest_amount;
        total += r.total_payment;
        auto* number = new QTableWidgetItem;
        number->setData(Qt::DisplayRole, r.payment_number); // sorts as a number
        schedule_table->setItem(row, Number, number);
        schedule_table->setItem(row, Date, text_item(english.toString(r.payment_date, u"MMM yyyy"_s)));
        schedule_table->setItem(row, Principal, number_item(format_money(r.principal_amount)));
        schedule_table->setItem(row, Interest, number_item(format_money(r.interest_amount)));
        schedule_table->setItem(row, Total, number_item(format_money(r.total_payment)));
        QTableWidgetItem* balance = number_item(format_money(r.remaining_balance));
        // Marks the end of the loan: a balance of exactly zero is green, one under a quarter of
        // the outstanding amount is yellow. For a loan of 1,000,000 a balance of 249,999 is marked
        // and 250,000 is not. The separate test for zero matters when the outstanding amount is
        // itself zero, as 0 < 0 would leave the row plain.
        if (r.remaining_balance == 0.0 || r.remaining_balance < loan_.outstanding_amount / 4) {
            const bool paid_off = r.remaining_balance == 0.0;
            balance->setFont(bold);
            balance->setBackground(QColor(paid_off ? u"#2d5a2d"_s : u"#5a5a2d"_s));
            balance->setForeground(QColor(paid_off ? u"#90ee90"_s : u"#ffff90"_s));
        }
        schedule_table->setItem(row, Balance, balance);
        // Progress is reported every 50 rows and moves from 70 towards 95. With 240 rows, row 50
        // gives 70 + 1250 / 240 = 75 and row 200 gives 70 + 5000 / 240 = 90, both in whole
        // numbers.
        if ((row + 1) % 50 == 0 && !go_on(70 + 25 * (row + 1) / int(schedule.size()))) {
            // Cancelled: the rows so far stay, the totals and the check as they were.
            end_fill(schedule_table, true);
            schedule_table->setUpdatesEnabled(true);
            return;
        }
    }
    end_fill(schedule_table, true);
    schedule_table->setUpdatesEnabled(true);

    // Set only after the last row, so the labels never show the sum of a partly filled table.
    principal_total->setText(u"Total Principal: "_s + format_money(principal));
    interest_total->setText(u"Total Interest: "_s + format_money(interest));
    payments_total->setText(u"Total Payments: "_s + format_money(total));
    go_on(95);
    if (check.valid) {
        validation_label->setText(u"✅ Schedule validated successfully"_s);
        validation_label->setStyleSheet(u"font-weight: bold; color: green;"_s);
    } else {
        validation_label->setText(u"⚠️ Validation issues found (%1)"_s.arg(check.errors.size()));
        validation_label->setStyleSheet(u"font-weight: bold; color: orange;"_s);
    }
    // Reaching the maximum makes the progress dialog reset and hide itself.
    go_on(100);
}

QString LoanAmortizationView::choose_export_path(const QString& suffix, const QString& filter)
{
    return QFileDialog::getSaveFileName(this, u"Export Amortization Schedule"_s,
                                        loan_file_stem(loan_.loan_name) + suffix, filter);
}

// Writes the table as it stands: rows come in the current table order, and rows hidden by the
// search are included. The money columns lose their currency sign and commas. Nothing touches the
// target until all rows have been collected.
void LoanAmortizationView::export_amortization_csv(QString path, const std::function<bool(int)>& step)
{
    if (path.isEmpty())
        path = choose_export_path(u"_amortization.csv"_s, u"CSV Files (*.csv)"_s);
    // Still empty after asking means the save dialog was cancelled, which ends the export without
    // a message.
    if (path.isEmpty())
        return;
    const int rows = schedule_table->rowCount();
    std::unique_ptr<QProgressDialog> progress;
    // A caller's step replaces the dialog altogether. Otherwise it appears from 101 rows on, with
    // the row count as its maximum.
    if (!step && rows > 100) {
        progress = progress_dialog(u"Exporting amortization schedule..."_s, rows, this);
    }
    const auto go_on = [&](int done) {
        if (step)
            return step(done);
        if (!progress)
            return true;
        progress->setValue(done);
        return !progress->wasCanceled();
    };

    // The heading lines, one cell each, then the table under its titles.
    Table heading;
    // The first heading line is the column title of a one-column table; the other four become its
    // rows.
    heading.add_column(u"Loan Amortization Schedule - "_s + loan_.loan_name);
    const QStringList heading_lines{u"Loan Amount: "_s + format_money(loan_.outstanding_amount),
                                    u"Interest Rate: "_s + format_fixed(loan_.interest_rate, 2) + u"% per annum"_s,
                                    u"Total Loan Tenure: %1 months"_s.arg(loan_.net_tenure),
                                    u"Remaining Period: %1 months"_s.arg(loan_.remaining_period_months)};
    for (const QString& text : heading_lines)
        heading.append_row({Cell(text)});
    Table body;
    for (int c = 0; c < ColumnCount; ++c)
        body.add_column(schedule_table->horizontalHeaderItem(c)->text());
    std::vector<Cell> cells(ColumnCount);
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < ColumnCount; ++c) {
            const QTableWidgetItem* item = schedule_table->item(row, c);
            QString text = item ? item->text() : QString();
            // Plain digits let a spreadsheet read the amounts as numbers: '₹1,25,000.00' becomes
            // '125000.00'. The payment number and the date are left as they are.
            if (c >= Principal)
                text.remove(u'₹').remove(u',');
            cells[std::size_t(c)] = Cell(text);
        }
        body.append_row(cells);
        if ((row + 1) % 50 == 0 && !go_on(row + 1))
            return; // nothing written: the old file stays as it was
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit.
    QSaveFile file(path);
    QByteArray bytes = write_csv_bytes(heading);
    bytes += '\n';
    bytes += write_csv_bytes(body);
    // The tests run in order and stop at the first failure, so a short write is never committed
    // and an older file at this path survives. The message then takes its reason from the file
    // object.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        prompts_.tell(this, QMessageBox::Warning, u"Export Error"_s, u"Failed to export CSV: "_s + file.errorString());
        return;
    }
    prompts_.tell(this, QMessageBox::Information, u"Export Successful"_s,
                  u"Amortization schedule exported to:\n"_s + path);
}

// Hides the rows whose payment number and date both lack the text, ignoring case. It is a
// substring match: '12' keeps payments 12, 112 and 120, and any date containing those digits. An
// empty text shows every row again.
void LoanAmortizationView::filter_amortization_table(const QString& text)
{
    const QString needle = text.toLower();
    for (int row = 0; row < schedule_table->rowCount(); ++row) {
        const QTableWidgetItem* number = schedule_table->item(row, Number);
        const QTableWidgetItem* date = schedule_table->item(row, Date);
        const bool shown = needle.isEmpty() || (number && number->text().toLower().contains(needle))
            || (date && date->text().toLower().contains(needle));
        schedule_table->setRowHidden(row, !shown);
    }
}

// Collects what the PDF or the printout will hold, taking headers and cells from the table as
// text. Hidden rows are included. The PDF variant adds two totals, worked out as of today, and
// allows more rows.
AmortizationDocument LoanAmortizationView::document(bool for_pdf) const
{
    AmortizationDocument d;
    d.loan_name = loan_.loan_name;
    d.summary = {{u"Loan Amount:"_s, format_money(loan_.outstanding_amount)},
                 {u"Interest Rate:"_s, format_fixed(loan_.interest_rate, 2) + u"% per annum"_s},
                 {u"Total Loan Tenure:"_s, QString::number(loan_.net_tenure) + u" months"_s},
                 {u"Remaining Period:"_s, QString::number(loan_.remaining_period_months) + u" months"_s},
                 {u"EMI Amount:"_s, format_money(loan_.emi_amount)}};
    if (for_pdf) {
        const LoanSummaryStats stats = get_loan_summary_stats(loan_, clock::today());
        d.summary.emplace_back(u"Total Interest:"_s, format_money(stats.total_interest));
        d.summary.emplace_back(u"Total Amount Payable:"_s, format_money(stats.total_amount_payable));
    }
    for (int c = 0; c < ColumnCount; ++c)
        d.headers << schedule_table->horizontalHeaderItem(c)->text();
    d.limit = for_pdf ? 300 : 200;
    d.medium = for_pdf ? u"PDF"_s : u"Print"_s;
    // A table of 360 rows gives 300 to the PDF and 200 to the printout, while total_rows below
    // still says 360, so the cut can be told from the document.
    const int rows = std::min(schedule_table->rowCount(), d.limit);
    d.rows.reserve(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c) {
            const QTableWidgetItem* item = schedule_table->item(row, c);
            cells << (item ? item->text() : QString());
        }
        d.rows.push_back(cells);
    }
    d.total_rows = schedule_table->rowCount();
    return d;
}

// Turns the table into HTML, lays it out as a text document and prints it, on paper or into a file
// depending on how the caller set up the printer. A cancel is the return value false, a failure is
// an exception, so callers must handle both.
bool LoanAmortizationView::render(bool for_pdf, QPrinter& printer, const std::function<bool(int)>& step,
                                  const QString& progress_text)
{
    std::unique_ptr<QProgressDialog> progress;
    if (!step) {
        progress = progress_dialog(progress_text, 100, this);
    }
    // No null check is needed for the dialog: it exists whenever step is empty.
    const auto go_on = [&](int value) {
        if (step)
            return step(value);
        progress->setValue(value);
        return !progress->wasCanceled();
    };
    // An empty result means go_on asked to stop, and nothing has been sent to the printer yet.
    const std::optional<QString> html = amortization_html(document(for_pdf), go_on);
    if (!html)
        return false;
    QTextDocument text;
    text.setHtml(*html);
    text.print(&printer);
    // QTextDocument::print returns nothing, so the printer's state is the only sign of failure
    // here.
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("the printer reported an error");
    // The answer no longer matters, as the document is already printed; the value 100 closes the
    // dialog.
    go_on(100);
    return true;
}

// Renders into a temporary file, reads it back and then replaces the target with those bytes.
// Every failure along the way is thrown, so the single handler at the end reports them all in the
// same form.
void LoanAmortizationView::export_amortization_pdf(QString path, const std::function<bool(int)>& step)
{
    if (path.isEmpty())
        path = choose_export_path(u"_amortization.pdf"_s, u"PDF Files (*.pdf)"_s);
    if (path.isEmpty())
        return;
    try {
        // Written beside the target first, so a failed or cancelled export leaves an older file as it was.
        QTemporaryFile part(QFileInfo(path).absoluteDir().filePath(u".amortization-XXXXXX.pdf"_s));
        // Opening is what creates the file and settles its unique name, which the printer needs
        // below.
        if (!part.open())
            throw std::runtime_error(part.errorString().toStdString());
        // Closing keeps the file on disk, and the printer can then write to it by name. The file
        // is removed when part goes out of scope, on every way out.
        part.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part.fileName());
        // Cancelled: no message is shown, and the target has not been touched.
        if (!render(true, printer, step, u"Generating PDF..."_s))
            return;
        QFile written(part.fileName());
        // An empty file counts as a failure, so it can never replace an earlier export.
        if (!written.open(QIODevice::ReadOnly) || written.size() == 0)
            throw std::runtime_error("the PDF file was not written");
        const QByteArray bytes = written.readAll();
        written.close();
        const atomic_file::ReplaceResult result = atomic_file::replace_file(path, path + u".part"_s, bytes);
        if (!result.error.isEmpty())
            throw std::runtime_error(result.error.toStdString());
    } catch (const std::exception& e) {
        prompts_.tell(this, QMessageBox::Warning, u"Export Error"_s,
                      u"Failed to export PDF: "_s + QString::fromUtf8(e.what()));
        return;
    }
    prompts_.tell(this, QMessageBox::Information, u"Export Successful"_s,
                  u"Amortization schedule exported to:\n"_s + path);
}

// A printer passed in stays the caller's and is used without a dialog. Otherwise one is made here,
// set up by the system print dialog and kept alive by chosen until the method ends.
void LoanAmortizationView::print_amortization_schedule(QPrinter* printer, const std::function<bool(int)>& step)
{
    std::unique_ptr<QPrinter> chosen;
    if (!printer) {
        chosen = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(chosen.get(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        printer = chosen.get();
    }
    try {
        // The result is ignored on purpose of flow: a cancelled printout needs no message, and a
        // finished one shows none either. Only exceptions are reported.
        render(false, *printer, step, u"Preparing document for printing..."_s);
    } catch (const std::exception& e) {
        prompts_.tell(this, QMessageBox::Warning, u"Print Error"_s,
                      u"Failed to print schedule: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace kestrova::investments
