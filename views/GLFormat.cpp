/*
 * Sets the process-wide default surface format that later OpenGL widgets and windows request.
 */
#include "views/GLFormat.h"

#include <QSurfaceFormat>

namespace views {

void SetDefaultGLFormat()
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

} // namespace views
