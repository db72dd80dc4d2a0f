#pragma once
// enQDTSWUploadType and enRSSWriteStatus are shared item enumerations: the settings
// in the database layer carry the upload type too.
#include "model/ZezeTypes.h"
