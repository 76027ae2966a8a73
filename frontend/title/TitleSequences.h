// Installs the creators of the screens after the boot in the sequence
// factory: the company logos, the opening movie, the title and the bonus
// stage, and the placeholder screen that stands for the screens not built.
#pragma once

void RegisterTitleSequences();
// The placeholder screen alone.
void RegisterPlaceholderSequence();
