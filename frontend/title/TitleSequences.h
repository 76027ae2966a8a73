// Installs the creators of the screens after the boot in the sequence
// factory: the company logos, the opening movie, the title and the bonus
// stage.
#pragma once

void RegisterTitleSequences();
