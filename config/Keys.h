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

// The side-scanner driver.
namespace sideDriver {
inline constexpr IntKey HeightLeft{"Calibration", "HeightLeft", 3200};
inline constexpr IntKey HeightRight{"Calibration", "HeightRight", 3200};
inline constexpr IntKey OffsetLeft{"Calibration", "OffsetLeft", -1708};
inline constexpr IntKey OffsetRight{"Calibration", "OffsetRight", 1708};
inline constexpr IntKey MeasureStart{"Calibration", "MeasureStart ", 0};
} // namespace sideDriver

// The front-scanner driver.
namespace frontDriver {
inline constexpr IntKey HeightFront{"Calibration", "HeightFront", 3200};
inline constexpr IntKey FrontFilterNum{"Calibration", "FrontFilterNum", 3};
} // namespace frontDriver

// The scanners' links.
namespace tcp {
inline constexpr TextKey IPLeft{"TCP", "IPLeft", "192.168.60.3"};
inline constexpr TextKey IPRight{"TCP", "IPRight", "192.168.60.4"};
inline constexpr TextKey IPFront{"TCP", "IPFront", "192.168.60.5"};
inline constexpr IntKey Port{"TCP", "Port", 9008};
inline constexpr IntKey FrontPort{"TCP", "FrontPort", 2111};
} // namespace tcp
namespace connection {
inline constexpr TextKey Type{"Connection", "Type", "TCP"};
inline constexpr TextKey Protocol{"Connection", "Protocol", "BINARY"};
} // namespace connection
namespace serial {
inline constexpr TextKey ComPortLeft{"Serial", "ComPortLeft", "COM1"};
inline constexpr TextKey ComPortRight{"Serial", "ComPortRight", "COM1"};
inline constexpr TextKey ComPortFront{"Serial", "ComPortFront", "COM15"};
inline constexpr IntKey Baudrate{"Serial", "Baudrate", 57600};
} // namespace serial
namespace lidarType {
inline constexpr IntKey Front{"LidarType", "Front", 0};
} // namespace lidarType

// Folders that were fixed Windows paths; relative paths are taken from the working directory.
namespace paths {
// Result images "<name>_1.jpg"/"<name>_2.jpg" and the camera pictures "1.jpg"/"2.jpg".
inline constexpr TextKey ImageDirectory{"Paths", "ImageDirectory", "VMTemp"};
} // namespace paths

} // namespace keys
} // namespace config
