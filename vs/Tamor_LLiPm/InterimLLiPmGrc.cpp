// Interim gamma step, until the model's curve builders are part of this
// library: every table of the record becomes the identity (no gamma,
// brightness or contrast change), and the image is left as it is.
#include "llipm/LLiPmRtn.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"

int LLiPm_GRC(Qor::LLiPm::CImg& /*image*/, Qor::LLiPm::tagGRCINFO* record, Qor::LLiPm::ColorMode /*mode*/,
              bool /*flag*/)
{
    if (record == nullptr)
        return Qor::LLiPm::RTN_PAR;
    for (auto& table : record->table)
        for (int i = 0; i < Qor::LLiPm::kGRCTableSize; ++i)
            table[i] = static_cast<unsigned char>(i);
    return Qor::LLiPm::RTN_OK;
}
