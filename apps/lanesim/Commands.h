#pragma once

// One entry per lanesim subcommand; each gets the arguments after its own name (argv[0] is the
// subcommand's name) and returns the process's exit status.
int RunCmlCommand(int argc, char** argv);
int RunHostCommand(int argc, char** argv);
int RunOdsCommand(int argc, char** argv);
int RunPlatformCommand(int argc, char** argv);
int RunRecordCommand(int argc, char** argv);
int RunRod4Command(int argc, char** argv);
int RunLms511Command(int argc, char** argv);
int RunRsl430Command(int argc, char** argv);
int RunServeCommand(int argc, char** argv);
int RunUpdaterCommand(int argc, char** argv);
int RunLedCommand(int argc, char** argv);
int RunAxleCommand(int argc, char** argv);
int RunWeightCommand(int argc, char** argv);
int RunCameraCommand(int argc, char** argv);
