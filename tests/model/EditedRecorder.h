#pragma once
// Records the values of a record's Edited / BulletinEdited signal.
#include <QObject>
#include <vector>

template <typename Record, typename Signal>
std::vector<bool>* RecordEdited(Record* record, Signal signal, std::vector<bool>* sink)
{
    QObject::connect(record, signal, [sink](bool value) { sink->push_back(value); });
    return sink;
}
