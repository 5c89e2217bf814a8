/*
 * Owns the working images of one resolution and the sizes derived from it. Allocate must run
 * first: it creates every image but the colour frame, which AttachFrame lays over pixels of the
 * caller. The reset methods then set regions of interest and clear some masks, touching only
 * images that hold pixels. The background is copied in and out as one packed block, and Release
 * empties the set and zeroes the size.
 */
#include "engine/TrackImages.h"

#include <cstring>

#include "foundation/ZeroedMemory.h"

namespace kst {

template <typename F>
void KST_TrackImages::ForEach(F&& f)
{
    // An image added to the class must join this list, or Release and Reset pass it over.
    for (RoiImage* im : {&frame, &grey, &filteredGrey, &maskA, &contourSearch, &scratch, &arenaMask, &arenaColour,
                         &zoneLayer, &background, &difference, &further, &maskB, &motion1, &motion2, &spareMask,
                         &image3, &extra}) {
        f(*im);
    }
}

void KST_TrackImages::Allocate(int w, int h, int c)
{
    Release();
    if (w <= 0 || h <= 0) {
        return;
    }
    width = w;
    height = h;
    channels = c;
    const int colourType = CV_8UC(c);
    auto make = [&](RoiImage& im, int type) {
        im.mat = ZeroedMat(h, w, type);
        im.roi = cv::Rect(0, 0, w, h);
    };
    for (RoiImage* im : {&grey, &filteredGrey, &maskA, &contourSearch, &scratch, &arenaMask, &zoneLayer, &further,
                         &maskB, &motion1, &motion2, &spareMask}) {
        make(*im, CV_8UC1);
    }
    for (RoiImage* im : {&arenaColour, &background, &difference, &extra}) {
        make(*im, colourType);
    }
    make(image3, CV_8UC3);
    currentMask = &maskA;
    colourStep = c * w;
    greyStep = w;
    step3 = 3 * w;
    colourBytes = w * h * c;
    greyBytes = w * h;
    bytes3 = 3 * w * h;
    wideWidth = w / 2;
    wideHeight = h / 2;
    // Half of the half size: a 640 x 480 image gives wide 320 x 240 and narrow 160 x 120.
    narrowWidth = static_cast<int>((w / 2) * 0.5);
    narrowHeight = static_cast<int>((h / 2) * 0.5);
}

void KST_TrackImages::AttachFrame(uint8_t* pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0) {
        frame.Release();
        return;
    }
    // Only a header over the caller's memory: nothing is copied, the pixels must outlive its use,
    // and rows must follow each other without padding.
    frame.mat = cv::Mat(height, width, CV_8UC(channels), pixels);
    frame.roi = cv::Rect(0, 0, width, height);
}

void KST_TrackImages::Reset()
{
    // The last column and row stay outside the region, as the trackers expect.
    const cv::Rect r(0, 0, width - 1, height - 1);
    ForEach([&](RoiImage& im) {
        if (!im.mat.empty()) {
            im.roi = r;
        }
    });
    for (RoiImage* im : {&maskA, &maskB, &spareMask, &difference}) {
        // View would return the whole image for a region that does not fit, so Fits keeps the
        // clearing inside the region.
        if (!im->mat.empty() && im->Fits()) {
            ClearImage(im->View());
        }
    }
}

void KST_TrackImages::ResetROIs()
{
    const cv::Rect r(0, 0, width - 1, height - 1);
    for (RoiImage* im : {&frame, &grey, &filteredGrey, &maskA, &image3, &arenaMask, &arenaColour, &zoneLayer}) {
        if (!im->mat.empty()) {
            im->roi = r;
        }
    }
}

void KST_TrackImages::ResetROIsAndClear()
{
    const cv::Rect r(0, 0, width - 1, height - 1);
    for (RoiImage* im : {&frame, &grey, &zoneLayer, &spareMask}) {
        if (!im->mat.empty()) {
            im->roi = r;
        }
    }
    for (RoiImage* im : {&spareMask, &zoneLayer}) {
        if (!im->mat.empty() && im->Fits()) {
            ClearImage(im->View());
        }
    }
}

void KST_TrackImages::LoadBackground(const uint8_t* pixels)
{
    if (pixels != nullptr && !background.mat.empty()) {
        // The buffer must hold colourBytes, for example 640 * 480 * 4 = 1228800 bytes.
        std::memcpy(background.mat.data, pixels, static_cast<size_t>(colourBytes));
    }
}

void KST_TrackImages::SaveBackground(uint8_t* pixels) const
{
    if (pixels != nullptr && !background.mat.empty()) {
        std::memcpy(pixels, background.mat.data, static_cast<size_t>(colourBytes));
    }
}

void KST_TrackImages::Release()
{
    ForEach([](RoiImage& im) { im.Release(); });
    currentMask = &maskA;
    width = height = 0;
}

} // namespace kst
