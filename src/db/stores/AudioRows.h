#pragma once
// Filling audio records from rows of the Audio table; shared by the audio and
// bulletin stores so both read the columns the same way.
#include <memory>

namespace zeze {

class Recordset;
class cZezeAudio;

// A record from the current row ("SELECT * FROM [Audio] ..."); NULL columns keep
// the record's defaults. Edited is cleared.
std::shared_ptr<cZezeAudio> AudioFromRow(const Recordset& rs);

} // namespace zeze
