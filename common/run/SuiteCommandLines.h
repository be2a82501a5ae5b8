// The command lines of the four programs, for their --help: in one place so that the
// texts name the same files and exit codes the same way.
#pragma once

#include "CommandLine.h"

CommandLineSpec ovMigStartCommandLine();
CommandLineSpec ovDataCopyCommandLine();
CommandLineSpec ovImgCopyCommandLine();
CommandLineSpec ovDBUpdateCommandLine();
