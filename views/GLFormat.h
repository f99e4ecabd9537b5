#pragma once

namespace views {

// The format the views draw with: an OpenGL 2.1 compatibility profile (fixed-function drawing) with a
// depth buffer. A program with views makes it the default before its application object exists.
void SetDefaultGLFormat();

} // namespace views
