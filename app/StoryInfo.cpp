/*
 * Holds the one story progress record, built on first use.
 */
#include "app/StoryInfo.h"

StoryInfo& GetStoryInfo() {
    static StoryInfo info;
    return info;
}
