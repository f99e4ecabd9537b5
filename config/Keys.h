#pragma once

// Every configuration key the station reads, with the default of each reader. A key read by several
// components with different defaults appears once per reader, in that reader's namespace; a reader
// names its constant and gets its own default, so no default is typed twice.
namespace config {

struct IntKey
{
    const char* section;
    const char* name;
    int defaultValue;
};

struct TextKey
{
    const char* section;
    const char* name;
    const char* defaultValue;
};

namespace keys {

// The measurement engine's initialisation and processing.
namespace engine {
inline constexpr IntKey LeftStart{"Calibration", "LeftStart", 265};
inline constexpr IntKey LeftEnd{"Calibration", "LeftEnd", 500};
inline constexpr IntKey LeftRotate{"Calibration", "LeftRotate", 0};
inline constexpr IntKey RightStart{"Calibration", "RightStart", 265};
inline constexpr IntKey RightEnd{"Calibration", "RightEnd", 500};
inline constexpr IntKey RightRotate{"Calibration", "RightRotate", 0};
inline constexpr IntKey LeftX{"Calibration", "LeftX", 6000};
inline constexpr IntKey LeftY{"Calibration", "LeftY", 4500};
inline constexpr IntKey RightX{"Calibration", "RightX", 6000};
inline constexpr IntKey RightY{"Calibration", "RightY", 4500};
inline constexpr IntKey FrontStart{"Calibration", "FrontStart", 280};
inline constexpr IntKey FrontEnd{"Calibration", "FrontEnd", 500};
inline constexpr IntKey FrontRotate{"Calibration", "FrontRotate", 0};
inline constexpr IntKey FrontX{"Calibration", "FrontX", 5500};
inline constexpr IntKey FrontY{"Calibration", "FrontY", 1900};
// Read twice with different defaults: as the engine's front reference, and for the front scanner.
inline constexpr IntKey Front2Start{"Calibration", "Front2Start", 30000};
inline constexpr IntKey Front2StartForFrontScanner{"Calibration", "Front2Start", 21000};
inline constexpr IntKey ODS2Scanner{"Calibration", "ODS2Scanner", 30000};
// The key name really ends in a blank; without it the key is a different one.
inline constexpr IntKey MeasureStart{"Calibration", "MeasureStart ", 0};
inline constexpr TextKey HaveBK{"Calibration", "HaveBK", "0"};
inline constexpr TextKey LimitVelocity{"LED", "LimitVelocity", "1389"};
} // namespace engine

// Folders that were fixed Windows paths; relative paths are taken from the working directory.
namespace paths {
// Result images "<name>_1.jpg"/"<name>_2.jpg" and the camera pictures "1.jpg"/"2.jpg".
inline constexpr TextKey ImageDirectory{"Paths", "ImageDirectory", "VMTemp"};
} // namespace paths

} // namespace keys
} // namespace config
