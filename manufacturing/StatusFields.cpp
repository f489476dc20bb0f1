#include "manufacturing/StatusFields.h"

#include "monitor/StatusFields.h"

StatusFields SplitStatusFields(std::string_view reply)
{
    // The same split the monitor's status panel makes.
    StatusFieldValues values;
    std::string energizeTime;
    StatusFields result;
    result.Found = ParseStatusFields(reply, values, energizeTime);
    for (std::size_t i = 0; i < result.Found; ++i)
        result.Fields[i] = values[i];
    return result;
}
