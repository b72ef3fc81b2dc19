/*
 * Carries page information between a side's list of READs and the image-processing hook, in two
 * passes around the processing of the image. The first pass hands the hook what the list already
 * holds; the second asks the hook for its results and stores them in READs already in the list.
 * Neither pass adds an entry: a READ that is absent just has its step skipped, and the list keeps
 * ownership of what find() returns. The stage settings choose which optional steps run.
 */
#include "vs/Sequence/LLiPmInformation.h"

#include "Log.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Sequence/InfoList.h"
#include "vs/Sequence/StageSettings.h"

namespace {

typedef CStreamCmd S;

const char* side_name(long side) { return side == 1 ? "back" : "front"; }

// Only 1 means back; any other value is treated as the front.
ILLiPmCtrl::SIDE_TYPE side_of(long side) { return side == 1 ? ILLiPmCtrl::SIDE_BACK : ILLiPmCtrl::SIDE_FRONT; }

} // namespace

void InformationToLLiPm(const tagSTAGE_SETTINGS& settings, ILLiPmCtrl& hook, CInfoList& list, long side)
{
    WriteLog("InformationToLLiPm(%s) start", side_name(side));
    const ILLiPmCtrl::SIDE_TYPE back = side_of(side);

    CStreamCmd* paper = list.find(S::TYPE_AREA_INFORMATION, S::ID_PAPER_INFORMATION);
    if (paper == nullptr) {
        WriteLog("no paper info");
        // The image area stands in for the paper information, so the hook still gets a length
        // source. The log line above therefore appears even when this second lookup succeeds.
        paper = list.find(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA);
    }
    if (paper != nullptr)
        hook.set_paper_length(back, paper);

    CStreamCmd* margins = list.find(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    if (margins != nullptr)
        hook.set_margin(back, margins);
    else
        WriteLog("no margin info");

    if (settings.micr_scanner) {
        // The array order is part of the call: information 2 comes first, then 1, then 3. The hook
        // gets all three blocks or none, so a partial set is only logged.
        CStreamCmd* gain[3] = {list.find(S::TYPE_MICR_INFORMATION, S::ID_MICR_INFORMATION2),
                               list.find(S::TYPE_MICR_INFORMATION, S::ID_MICR_INFORMATION1),
                               list.find(S::TYPE_MICR_INFORMATION, S::ID_MICR_INFORMATION3)};
        if (gain[0] != nullptr && gain[1] != nullptr && gain[2] != nullptr)
            hook.set_micrgain(back, gain);
        else
            WriteLog("no micr info");
    }

    if (settings.skip_blank) {
        CStreamCmd* edge = list.find(S::TYPE_EDGE_INFORMATION, 0);
        if (edge != nullptr) {
            WriteLog("skip blank page: get edge information if it comes from the scanner.");
            // The counts of both sides are passed whichever side this call is for, because one
            // edge READ carries them all.
            hook.set_blankpage_info(edge->number_of_change_points_x_front(), edge->number_of_change_points_y_front(),
                                    edge->number_of_change_points_x_back(), edge->number_of_change_points_y_back());
        }
    }
    WriteLog("InformationToLLiPm(%s) end", side_name(side));
}

void InformatinFromLLiPm(const tagSTAGE_SETTINGS& settings, ILLiPmCtrl& hook, CInfoList& list, long side)
{
    WriteLog("CIPSequence::InformatinFromLLiPm() start");
    const ILLiPmCtrl::SIDE_TYPE back = side_of(side);
    CStreamCmd* area = list.find(S::TYPE_AREA_INFORMATION, S::ID_IMAGE_AREA);
    CStreamCmd* margins = list.find(S::TYPE_AREA_INFORMATION, S::ID_MARGINS);
    CStreamCmd* points = list.find(S::TYPE_AREA_INFORMATION, S::ID_FOUR_POINTS_AFTER);
    CStreamCmd* image = list.find(S::TYPE_INFORMATION, S::ID_IMAGE_INFORMATION);

    if (settings.autosize) {
        // The two steps are tested apart: both need the margins, but a list without the corner
        // points can still get its page size, and the reverse.
        if (margins != nullptr && points != nullptr)
            hook.get_4points(back, points, margins);
        if (area != nullptr && margins != nullptr)
            hook.get_papersize(back, area, margins);
    }

    if (settings.detect_blank) {
        WriteLog("detect page");
        if (image != nullptr) {
            WriteLog(hook.skip_page(back) ? "image is blank" : "image is not blank");
            // With duplex, both flags are filled whichever side the list belongs to. Otherwise
            // only the front flag is written, even for the back: with side 1 the answer for
            // SIDE_BACK lands in the front flag.
            if (settings.duplex_application) {
                image->image_is_blankpage_back(hook.skip_page(ILLiPmCtrl::SIDE_BACK));
                image->image_is_blankpage_front(hook.skip_page(ILLiPmCtrl::SIDE_FRONT));
            } else {
                image->image_is_blankpage_front(hook.skip_page(back));
            }
        }
    }

    if (settings.auto_rotation) {
        WriteLog("auto rotation result");
        if (image != nullptr) {
            const long angle = hook.get_angle_of_rotation(back);
            WriteLog("angle of rotation is %d", static_cast<int>(angle));
            image->angle_of_rotation_is(angle);
        }
    }

    if (settings.micr_application) {
        CStreamCmd* micr = list.find(S::TYPE_INFORMATION, S::ID_MICR_DATA);
        if (micr != nullptr) {
            const char* text = hook.get_micr_text(back);
            // A null text is stored as an empty string, so the READ is written in either case.
            micr->micr_text(text != nullptr ? text : "");
            WriteLog("micr text is %s", micr->micr_text() != nullptr ? micr->micr_text() : "");
        }
    }

    if (settings.patch_code) {
        CStreamCmd* patch = list.find(S::TYPE_PATCH_CODE, 0);
        if (patch != nullptr) {
            const long type = hook.get_patchcode_type(back);
            WriteLog("patchcode type is %d", static_cast<int>(type));
            patch->patchcode_type(type);
            // Logged a second time from the READ itself, to show the value it holds after the
            // store.
            WriteLog("patchcode type is %d", static_cast<int>(patch->patchcode_type()));
        }
    }

    // Runs whatever the settings are, so that an image information READ in the list always names
    // its side.
    if (image != nullptr)
        image->image_is(back == ILLiPmCtrl::SIDE_BACK ? 1 : 0);
    WriteLog("CIPSequence::InformatinFromLLiPm() end");
}
