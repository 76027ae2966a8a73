# Sources that compile alone in a unity build (see kd_unity in
# KdTargets.cmake): each defines file-local names (constants, helpers, types)
# that another source of its library defines too, so the two cannot share a
# batch. One of each clashing pair is listed; a new source whose batch fails
# with "redefinition of" or "is ambiguous" joins this list.

kd_unity_skip(content_kit
  tools/kit/BannerArt.cpp
  tools/kit/CharaSelectArt.cpp
  tools/kit/DistortionTextures.cpp
  tools/kit/EndingArt.cpp
  tools/kit/FaceArt.cpp
  tools/kit/GalleryArt.cpp
  tools/kit/MainMenuArt.cpp
  tools/kit/PooledEffectArt.cpp
  tools/kit/RankingArt.cpp
  tools/kit/SampleMusic.cpp
  tools/kit/ResultArt.cpp
  tools/kit/ScenePainter.cpp
  tools/kit/ScreenFxArt.cpp
  tools/kit/SkillListArt.cpp
  tools/kit/StageWriter.cpp
  tools/kit/StoryArt.cpp
  tools/kit/ThinkWriter.cpp
  tools/kit/TrainingKeyArt.cpp
  tools/kit/TypeFace.cpp
  tools/kit/WaveWriter.cpp
  tools/kit/WindowSkinWriter.cpp
)

kd_unity_skip(platform
  platform/std/Sync.cpp
)
kd_unity_skip(store store/StoreIdentity.cpp)
# The action-script compiler builds this source into its own library too; a
# program that links both must find it alone in the platform's archive, not
# inside a batch it needs for other symbols.
kd_unity_skip(platform platform/posix/Process.cpp)

kd_unity_skip(engine
  engine/NextModel.cpp
  engine/NextMotion.cpp
  engine/NextPrimitive.cpp
  engine/NextSequence.cpp
)

kd_unity_skip(input
  input/GameInputMenu.cpp
  input/GameInputTimeline.cpp
)

kd_unity_skip(actor
  actor/CharaEffects.cpp
  actor/CharaScript.cpp
  actor/FighterCommands.cpp
  actor/FighterDamage.cpp
  actor/FighterDefence.cpp
  actor/FighterDown.cpp
  actor/FighterEffects.cpp
  actor/FighterGuard.cpp
  actor/FighterJump.cpp
  actor/FighterMoves.cpp
  actor/FighterReactions.cpp
  actor/FighterThrows.cpp
  actor/FighterTraining.cpp
  actor/HitDetect.cpp
  actor/PlayerModel_draw.cpp
  actor/PlayerTask.cpp
  actor/PlayerTask_frame.cpp
  actor/PlayerTask_ops.cpp
  actor/PlayerTask_setup.cpp
  actor/RibbonManager.cpp
)

kd_unity_skip(fighters
  fighters/Captain.cpp
  fighters/DNight.cpp
  fighters/Dancer.cpp
  fighters/Dwarf.cpp
  fighters/Gunner.cpp
  fighters/Hero.cpp
  fighters/Hime.cpp
  fighters/Necro.cpp
  fighters/NecroDog.cpp
  fighters/Ninja.cpp
  fighters/Odile.cpp
  fighters/Souryo.cpp
  fighters/Wizard.cpp
  fighters/Yusya.cpp
  fighters/cpu/CpuThink.cpp
)

kd_unity_skip(battle
  battle/GameCamera.cpp
  battle/GyunBG.cpp
  battle/RoundScore.cpp
  battle/StoryBranchBattleInfo.cpp
  battle/VSMain.cpp
  battle/hud/Cockpit.cpp
  battle/hud/GaugeParts.cpp
  battle/hud/WinMark.cpp
  battle/stage/BGStages.cpp
)

kd_unity_skip(effects
  effects/EffectTask.cpp
  effects/FlowerSpread.cpp
  effects/SyutyuSen.cpp
  effects/common/CommonEffectClasses.cpp
  effects/common/HitSparks.cpp
  effects/common/Telop.cpp
  effects/particle/ParticleTask.cpp
  effects/pooled/NailMark.cpp
  effects/pooled/SparkleDrops.cpp
  effects/pooled/SpiralFire.cpp
  effects/pooled/WaterSpread.cpp
  effects/trail/TrackEffectKinds.cpp
  effects/trail/TrackEffectManager.cpp
  effects/trail/TrackEffectScene.cpp
)

kd_unity_skip(chara_effects
  chara_effects/NinjaEffects.cpp
  chara_effects/ProjectileClasses.cpp
  chara_effects/WizardEffects.cpp
  chara_effects/YusyaEffects.cpp
)

kd_unity_skip(frontend
  frontend/battlemenu/TrainingMenu.cpp
  frontend/options/OptionMenu.cpp
  frontend/options/PauseMenu.cpp
  frontend/results/ResultScreens.cpp
  frontend/results/ResultSequences.cpp
  frontend/widgets/ItemArrow.cpp
  frontend/widgets/MessageBox.cpp
  frontend/widgets/ScoreBoard.cpp
)

kd_unity_skip(arcade
  arcade/ranking/MenuRanking.cpp
)

kd_unity_skip(story
  story/EventQuestionTasks.cpp
  story/EventSoundTasks.cpp
  story/EventTask.cpp
  story/EventTextTasks.cpp
)

kd_unity_skip(online
  online/SteamMatchingNetwork.cpp
  online/SteamRankingManager.cpp
  online/menus/MatchingListMenus.cpp
  online/menus/MatchingMenus.cpp
  online/menus/MatchingStepMenus.cpp
)

# Test sources, by folder program.
kd_unity_skip(banners_tests
  tests/banners/test_banners_gl.cpp
  tests/banners/test_damage_numbers.cpp
  tests/banners/test_fight_announcements.cpp
  tests/banners/test_screen_effects.cpp
  tests/banners/test_screen_effects_gl.cpp
  tests/banners/test_screen_pictures.cpp
  tests/banners/test_speed_line_background.cpp
  tests/banners/test_speed_lines.cpp
)

kd_unity_skip(effects_tests
  tests/effects/test_effects_gl.cpp
)

kd_unity_skip(ending_tests
  tests/ending/test_ranking_show.cpp
)

kd_unity_skip(engine_tests
  tests/engine/test_post_effect.cpp
  tests/engine/test_task.cpp
)

kd_unity_skip(fighters_tests
  tests/fighters/test_dnight_hooks.cpp
  tests/fighters/test_roster.cpp
)

kd_unity_skip(fighters_necro_gunner_captain_dancer_dwarf_tests
  tests/fighters_necro_gunner_captain_dancer_dwarf/test_dancer.cpp
)

kd_unity_skip(fighters_hime_souryo_wizard_tests
  tests/fighters_hime_souryo_wizard/test_souryo.cpp
  tests/fighters_hime_souryo_wizard/test_wizard.cpp
)

kd_unity_skip(fighters_duel_tests
  tests/fighters_duel/test_duel_dnight.cpp
)

kd_unity_skip(frontend_tests
  tests/frontend/test_menus_gl.cpp
)

kd_unity_skip(gallery_tests
  tests/gallery/test_rolls.cpp
)

kd_unity_skip(input_tests
  tests/input/test_records.cpp
)

kd_unity_skip(projectiles_tests
  tests/projectiles/test_projectile_sets.cpp
)

kd_unity_skip(results_tests
  tests/results/test_results.cpp
)

kd_unity_skip(scriptc_tests
  tests/scriptc/test_pipeline_log.cpp
  tests/scriptc/test_roundtrip.cpp
)

# The shipped texts' test shares the sample source's definition with
# test_text_kit.cpp; batched together, gcc's bounds check misreads one of
# the latter's literal strings.
kd_unity_skip(tools_tests
  tests/tools/test_message_texts.cpp
)
