/*
 * Converts a MeasureRecord to and from the values of a database row. bindValues and fromRow both
 * walk the fields through ForEachColumn, so the bound parameters and the columns read back share
 * one order. bool and QString fields always carry a value. Optional fields are bound as NULL when
 * empty and read back empty when NULL.
 */
#include "records/MeasureRecord.h"

#include "records/Statements.h"

#include <QMetaType>
#include <QVariant>

namespace records {
namespace {

// One accessor for every column, so that writing and reading can never disagree on the order.
template <typename Record, typename Visit> void ForEachColumn(Record& r, Visit&& visit)
{
    visit(r.id), visit(r.carnumber), visit(r.carstyle), visit(r.length), visit(r.width), visit(r.height);
    visit(r.vehicleId), visit(r.time), visit(r.worker), visit(r.department), visit(r.linecode), visit(r.path);
    visit(r.isupload), visit(r.length_man), visit(r.width_man), visit(r.height_man), visit(r.CapImg1);
    visit(r.CapImg2), visit(r.Leftfenderheight), visit(r.Rightfenderheight), visit(r.Leftfenderheight_man);
    visit(r.Rightfenderheight_man), visit(r.CargoBoxLength), visit(r.CargoBoxWidth),
        visit(r.CargoBoxLength_man);
    visit(r.CargoBoxWidth_man), visit(r.CapImg3), visit(r.CapImg4), visit(r.IsNewVehicle), visit(r.hpzl);
    visit(r.zbzl_man), visit(r.zbzl), visit(r.AxisDis1_man), visit(r.AxisDis1), visit(r.AxisDis2_man);
    visit(r.AxisDis2), visit(r.AxisDis3_man), visit(r.AxisDis3), visit(r.AxisDis4_man), visit(r.AxisDis4);
    visit(r.CheckNo);
}

QVariant NullText()
{
    // A null QVariant typed as QString, so an empty optional is bound as a NULL of text type
    // rather than as an invalid variant.
    return QVariant(QMetaType::fromType<QString>());
}

// SQLite hands numeric columns back as numbers; 4500.0 must read as "4500", as it was typed.
QString AsText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // Fifteen significant digits in 'g' format drop a zero fraction: 4500.0 gives "4500", and
        // 1234.5 gives "1234.5".
        return QString::number(d, 'g', 15);
    }
    return value.toString();
}

} // namespace

QVariantList MeasureRecord::bindValues() const
{
    QVariantList values;
    values.reserve(sql::kMeasureColumns);
    ForEachColumn(*this, [&values](const auto& column) {
        using T = std::decay_t<decltype(column)>;
        if constexpr (std::is_same_v<T, bool>)
            values << QVariant(column);
        else if constexpr (std::is_same_v<T, QString>)
            values << QVariant(column);
        else
            values << (column ? QVariant(*column) : NullText());
    });
    return values;
}

MeasureRecord MeasureRecord::fromRow(const QSqlRecord& row)
{
    MeasureRecord r;
    int i = 0;
    ForEachColumn(r, [&row, &i](auto& column) {
        // A row with fewer columns than the record leaves the remaining fields empty: false, an
        // empty string or nullopt.
        const QVariant value = i < row.count() ? row.value(i) : QVariant();
        ++i;
        using T = std::decay_t<decltype(column)>;
        if constexpr (std::is_same_v<T, bool>)
            column = value.toBool();
        else if constexpr (std::is_same_v<T, QString>)
            column = value.isNull() ? QString() : AsText(value);
        else
            column = value.isNull() ? std::nullopt : std::optional<QString>(AsText(value));
    });
    return r;
}

} // namespace records
