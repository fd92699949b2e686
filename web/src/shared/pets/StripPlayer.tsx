// Shows a realistic pet: a square window stepping through one strip of frames, an idle move
// now and then (more often for lively breeds, of the kind the breed likes), and the chibi
// look, downloaded on first use.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useEvent } from "../hooks";
import { plainEvents } from "../ipc/events";
import { personalityOf } from "../pet_personality/personality";
import { cachedStrip, currentIndex, downloadChibi, refreshStrips, useExtrasVersion } from "./extras";
import {
  chibiStill,
  idleMoves,
  photoStrip,
  pickIdleMove,
  shippedChibiStrip,
  stripTiming,
  type IdleMove,
  type StripPose,
} from "./sprites";

export interface StripPlayerProps {
  pet: string;
  anim: StripPose;
  /** Side of the square in CSS pixels. */
  size: number;
  calm?: boolean;
  still?: boolean;
  /** "chibi" or empty for the photo look. */
  style?: string;
}

type Playing = { key: string; move: IdleMove };

export function StripPlayer({ pet, anim, size, calm = false, still = false, style = "" }: StripPlayerProps) {
  useExtrasVersion();
  const animated = !calm && !still;
  const chibi = style === "chibi";
  const poseKey = `${pet}/${anim}/${style}`;
  const [playing, setPlaying] = useState<Playing | null>(null);
  const move = playing?.key === poseKey ? playing.move : null;
  const recent = useRef<{ pet: string; names: string[] }>({ pet, names: [] });
  if (recent.current.pet !== pet) recent.current = { pet, names: [] };

  const candidates = idleMoves(pet, anim, chibi, currentIndex()).filter((m) => cachedStrip(m.file) !== undefined);
  const latest = useRef(candidates);
  latest.current = candidates;
  const hasCandidates = candidates.length > 0;

  // The idle timer: lively breeds fidget sooner.
  useEffect(() => {
    if (!animated || move !== null || !hasCandidates) return;
    const energy = personalityOf(pet).energy;
    const timer = setTimeout(() => {
      const picked = pickIdleMove(latest.current, recent.current.names, personalityOf(pet), Math.random());
      if (picked === undefined) return;
      recent.current.names = [...recent.current.names, picked.name].slice(-2);
      setPlaying({ key: poseKey, move: picked });
    }, (6000 + Math.random() * 8000) / energy);
    return () => clearTimeout(timer);
  }, [animated, move, hasCandidates, pet, poseKey]);

  const wantsStrips = animated || chibi;
  useEffect(() => {
    if (wantsStrips) void refreshStrips(pet);
  }, [wantsStrips, pet]);
  useEvent(plainEvents.petExtrasChanged, (breed) => {
    if (breed === pet && wantsStrips) void refreshStrips(pet);
  });
  useEffect(() => {
    if (chibi && !still) void downloadChibi(pet);
  }, [chibi, still, pet]);

  let image: string | undefined;
  let timing = stripTiming(pet, anim, chibi);
  if (move !== null) {
    image = cachedStrip(move.file);
    timing = move;
  } else if (chibi) {
    image = cachedStrip(`${pet}-${anim}~chibi.webp`) ?? shippedChibiStrip(pet, anim);
  } else {
    image = photoStrip(pet, anim);
  }
  const stillImage = chibi && image === undefined ? chibiStill(pet) : undefined;
  image = stillImage ?? image ?? photoStrip(pet, anim);

  const classes = ["preal"];
  if (animated && stillImage === undefined) {
    classes.push("preal-run");
    if (move !== null) classes.push("preal-once");
    else if (anim === "sit" || anim === "look") classes.push("preal-breathe");
    if (chibi) classes.push("preal-chibi");
    if (chibi && anim === "walk") classes.push("preal-hop");
  }
  if (stillImage !== undefined) classes.push("preal-still");

  const css: Record<string, string | number> = { width: `${size}px`, height: `${size}px` };
  if (image !== undefined) css.backgroundImage = `url("${image}")`;
  if (stillImage === undefined) {
    css.backgroundSize = `${timing.frames * 100}% 100%`;
    css["--frames"] = timing.frames;
    css["--side"] = `${size}px`;
    css["--dur"] = `${timing.frames * timing.ms}ms`;
  }

  return (
    <span
      key={`${anim}~${move?.name ?? ""}`}
      className={classes.join(" ")}
      style={css as CSSProperties}
      aria-hidden="true"
      data-pose={anim}
      data-move={move?.name}
      onAnimationEnd={(event) => {
        if (move !== null && event.animationName === "preal-step") setPlaying(null);
      }}
    />
  );
}
