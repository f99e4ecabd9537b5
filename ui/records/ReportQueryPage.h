#pragma once

#include <QWidget>

class QDateEdit;
class QLineEdit;
class QSqlQueryModel;
class QTableView;

namespace sys {
class WallClock;
}

namespace ui {

class RecordBrowser;

// The report-query page (`widget_ReportQuery`): the filter panel `widgetQuery` (plate `platenumberquery`,
// VIN `vinquery`, first and last save day `datestart`, `dateend`), the result table `tableView` and the
// buttons to query, reset, load the selected record and go back. The window slides the page in and out.
//
// User-interface thread only.
class ReportQueryPage : public QWidget
{
    Q_OBJECT
public:
    // Both dates start at today's date of `clock`.
    ReportQueryPage(RecordBrowser& browser, const sys::WallClock& clock, QWidget* parent = nullptr);

    QSqlQueryModel* model() const { return model_; }
    QTableView* table() const { return table_; }

    // Header text and width of the table's shown MEASURE columns; columns 8 and 10 to 25 are hidden, 26 to
    // 40 keep their column names.
    struct Column
    {
        int index;
        const char* header;
        int width;
    };
    static constexpr Column kColumns[] = {{0, "流水号", 120},   {1, "车牌号", 80}, {2, "车型", 50},
                                          {3, "长", 50},        {4, "宽", 50},     {5, "高", 60},
                                          {6, "识别代码", 130}, {7, "时间", 110},  {9, "所属单位", 200}};

public slots:
    void QueryShow();
    // Lists the records whose plate and VIN contain the filter texts and whose save day lies between the
    // two dates. A failing statement is logged and the table keeps what it showed.
    void Query();
    // Empties the plate filter and sets both dates to today; the VIN filter stays.
    void QueryReset();
    // Asks the window to close the page.
    void QueryReturn();
    // Closes the page and loads the record of the table's current row (the newest when none is selected).
    void QuerySelect();

signals:
    void closeRequested();

private:
    void arrangeTable();

    RecordBrowser& browser_;
    const sys::WallClock& clock_;
    QWidget* panel_ = nullptr;
    QLineEdit* plate_ = nullptr;
    QLineEdit* vin_ = nullptr;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    QTableView* table_ = nullptr;
    QSqlQueryModel* model_ = nullptr;
};

} // namespace ui
