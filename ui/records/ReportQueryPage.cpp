/*
 * Builds the record-query page: a filter row, a read-only table over a QSqlQueryModel, and
 * buttons. Query collects the filter inputs into a records::RecordFilter, lets
 * records::RunRecordQuery run a QSqlQuery, hands it to the model, then labels, sizes and hides
 * columns. QuerySelect takes column 0 of the current row as the key and passes it to the
 * RecordBrowser, which fills the main window. Apart from the model, the page keeps no record
 * state.
 */
#include "ui/records/ReportQueryPage.h"

#include "records/Log.h"
#include "records/RecordQuery.h"
#include "sys/WallClock.h"
#include "ui/records/PageButton.h"
#include "ui/records/RecordBrowser.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {
namespace {

// A labelled input of the filter panel; the label's text is the input's accessible name.
template <typename Input>
Input* Labelled(const char* name, const char* label, QWidget* parent, QHBoxLayout* row)
{
    // Input and caption are both parented to the panel. setBuddy lets the caption's mnemonic move
    // focus to the input.
    auto* input = new Input(parent);
    input->setObjectName(QLatin1String(name));
    input->setAccessibleName(QString::fromUtf8(label));
    auto* caption = new QLabel(QString::fromUtf8(label), parent);
    caption->setBuddy(input);
    row->addWidget(caption);
    row->addWidget(input);
    return input;
}

} // namespace

ReportQueryPage::ReportQueryPage(RecordBrowser& browser, const sys::WallClock& clock, QWidget* parent)
    : QWidget(parent), browser_(browser), clock_(clock)
{
    setObjectName(QStringLiteral("widget_ReportQuery"));
    setAccessibleName(QStringLiteral("数据查询"));
    setAutoFillBackground(true);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("widgetQuery"));
    panel_->setAccessibleName(QStringLiteral("查询条件"));
    auto* filters = new QHBoxLayout(panel_);
    filters->setContentsMargins(0, 0, 0, 0);
    plate_ = Labelled<QLineEdit>("platenumberquery", "车牌号码", panel_, filters);
    vin_ = Labelled<QLineEdit>("vinquery", "车辆识别代号", panel_, filters);
    start_ = Labelled<QDateEdit>("datestart", "开始日期", panel_, filters);
    end_ = Labelled<QDateEdit>("dateend", "结束日期", panel_, filters);
    // Both date edits get the same popup and format, and today's date from the injected clock, not
    // the system date.
    for (QDateEdit* date : {start_, end_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setDate(clock_.now().date());
    }
    QPushButton* query = PageButton("pb_Query", "查询", panel_);
    QPushButton* reset = PageButton("pb_QueryReset", "重置", panel_);
    filters->addWidget(query);
    filters->addWidget(reset);
    filters->addStretch();

    model_ = new QSqlQueryModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tableView"));
    table_->setAccessibleName(QStringLiteral("检测记录"));
    table_->setModel(model_);
    // No editing and single whole-row selection, so the current row always stands for exactly one
    // record.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);

    QPushButton* select = PageButton("pb_QuerySelect", "查看记录", this);
    QPushButton* back = PageButton("pb_QueryReturn", "返回", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(select);
    buttons->addWidget(back);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(panel_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    connect(query, &QPushButton::clicked, this, &ReportQueryPage::Query);
    connect(reset, &QPushButton::clicked, this, &ReportQueryPage::QueryReset);
    connect(select, &QPushButton::clicked, this, &ReportQueryPage::QuerySelect);
    connect(back, &QPushButton::clicked, this, &ReportQueryPage::QueryReturn);
    // A double-click loads the record just as the select button does.
    connect(table_, &QTableView::doubleClicked, this, &ReportQueryPage::QuerySelect);
}

void ReportQueryPage::QueryShow()
{
    // Only shows the filter panel again; it does not run a query.
    panel_->setVisible(true);
}

void ReportQueryPage::Query()
{
    records::RecordFilter filter;
    filter.plate = plate_->text();
    filter.vin = vin_->text();
    filter.from = start_->date();
    filter.to = end_->date();
    QSqlQuery query;
    // When RunRecordQuery returns false the model is left alone, so the table keeps its earlier
    // rows.
    if (!records::RunRecordQuery(query, filter))
        return;
    // The query is moved into the model, which then fetches the rows and reports any failure
    // through lastError.
    model_->setQuery(std::move(query));
    if (model_->lastError().isValid())
        qCWarning(lcRecords) << "record query failed:" << model_->lastError().text();
    // This runs after every query, so each new result gets its headers, widths and hidden columns.
    arrangeTable();
}

void ReportQueryPage::arrangeTable()
{
    // Only the listed columns are relabelled and sized; for example, column 0 gets its header and
    // a width of 120.
    for (const Column& c : kColumns) {
        model_->setHeaderData(c.index, Qt::Horizontal, QString::fromUtf8(c.header));
        table_->setColumnWidth(c.index, c.width);
    }
    // The hidden state is set for every column of the result. Column 8 and columns 10 to 25 are
    // hidden; columns 9 and 26 upward stay visible, and those beyond kColumns keep their database
    // names.
    for (int column = 0; column < model_->columnCount(); ++column)
        table_->setColumnHidden(column, column == 8 || (column >= 10 && column <= 25));
}

void ReportQueryPage::QueryReset()
{
    plate_->clear();
    // The clock is read again, so a page left open past midnight resets to the new day.
    start_->setDate(clock_.now().date());
    end_->setDate(clock_.now().date());
}

void ReportQueryPage::QueryReturn()
{
    emit closeRequested();
}

void ReportQueryPage::QuerySelect()
{
    const QModelIndex current = table_->currentIndex();
    // With no current row the key is empty, which RecordBrowser::QuerySelect takes to mean the
    // newest record.
    const QString key = current.isValid() ? model_->index(current.row(), 0).data().toString() : QString();
    // The page asks to close before loading, and the load's result is not checked, so it closes
    // even when no row was found.
    emit closeRequested();
    browser_.QuerySelect(key);
}

} // namespace ui
