// Any template and any record texts through the report fill. Values are escaped, so markup characters
// that the template lacks never appear in the report, and a template without placeholders stays as it is.
#include "config/Gbk.h"
#include "records/ReportFill.h"

#include <QByteArrayList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no flags byte, so there is nothing to run.
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Bit 0 sets IsNewVehicle and bits 1 to 4 the four report switches; higher bits are ignored.
    const unsigned flags = data[0];
    // The template, then the record's texts, separated by NUL bytes.
    const QByteArrayList parts = bytes.split('\0');
    // Only the template is decoded as GBK; record texts are read as UTF-8.
    const QString templateText = config::FromGbk(parts.value(0));
    // value() gives an empty array past the end of the list, so any missing part reads as empty
    // text.
    auto text = [&parts](int i) { return QString::fromUtf8(parts.value(i)); };

    records::MeasureRecord r;
    QString* fields[] = {&r.id,
                         &r.carnumber,
                         &r.carstyle,
                         &r.length,
                         &r.width,
                         &r.height,
                         &r.vehicleId,
                         &r.department,
                         &r.length_man,
                         &r.width_man,
                         &r.height_man,
                         &r.Leftfenderheight,
                         &r.Rightfenderheight,
                         &r.Leftfenderheight_man,
                         &r.Rightfenderheight_man,
                         &r.CargoBoxLength_man,
                         &r.CargoBoxWidth_man,
                         &r.CheckNo};
    // Part 0 is the template, so the 18 plain fields take parts 1 to 18.
    int i = 1;
    for (QString* field : fields)
        *field = text(i++);
    for (std::optional<QString>* field :
         {&r.zbzl_man, &r.zbzl, &r.AxisDis1, &r.AxisDis2, &r.AxisDis3, &r.AxisDis4}) {
        // An absent part leaves the optional unset, so set and unset values are both covered. The
        // index still advances, so the later positions stay fixed.
        if (parts.size() > i)
            *field = text(i);
        ++i;
    }
    r.IsNewVehicle = flags & 1;
    records::ReportContext c;
    c.switches = {bool(flags & 2), bool(flags & 4), bool(flags & 8), bool(flags & 16)};
    // After 1 + 18 + 6 positions, i is 25 here: unit name 25, time 26, cargo box height 27,
    // pictures from 28 on.
    c.unitName = text(i++);
    c.time = text(i++);
    c.cargoBoxHeight = text(i++);
    for (QString& picture : c.pictures)
        picture = text(i++);
    c.pictureBase = QStringLiteral("/srv/station");

    const QString filled = records::FillReport(templateText, r, c);
    // Escaping holds only if each markup character in the output already appears in the template.
    for (const QChar markup : {u'<', u'>', u'"', u'\''}) {
        if (!templateText.contains(markup) && filled.contains(markup))
            std::abort();
    }
    // With no '$' there is no placeholder, so the fill must return the template unchanged.
    if (!templateText.contains(u'$') && filled != templateText)
        std::abort();
    return 0;
}
