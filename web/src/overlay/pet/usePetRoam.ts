// The pet stage's state in the overlay: the last render frame, the look the walking buddy
// wears (read from the settings once per visible run) and the side it looks towards.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAction } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { events, plainEvents } from "../../shared/ipc/events";
import type { AppSettings, PetRoamRender } from "../../shared/ipc/types";
import { DEFAULT_LOOK, resolvedTheme } from "../../shared/mascot/look";
import type { Interest } from "./frame";
import type { PetLook } from "./PetStage";
import { useFeed, type OverlayFeed } from "../feed";

const INTEREST_MS = 3000;

/** How the walking pixel buddy looks: the capsule's theme ("classic" walks as the mic) and look. */
export function petLookOf(settings: AppSettings): PetLook {
  const look = settings.mascot_style ?? DEFAULT_LOOK;
  const resolved = resolvedTheme(settings.overlay_mascot ?? "mic", look);
  const theme = resolved === "classic" ? "mic" : resolved;
  const seen = settings.buddy_progress?.seen?.[theme];
  return { theme, look, seen: Array.isArray(seen) ? seen : [] };
}

export interface PetRoam {
  frame: PetRoamRender | null;
  look: PetLook | null;
  interest: Interest;
  /** A capsule show: the pet is not drawn until its next frame, and its look is read again. */
  clear(): void;
}

export function usePetRoam(feed: OverlayFeed): PetRoam {
  const [frame, setFrame] = useState<PetRoamRender | null>(null);
  const [look, setLook] = useState<PetLook | null>(null);
  const [interest, setInterest] = useState<Interest>(null);
  const fetched = useRef(false);
  const interestTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // A newer read wins over an older one answered late.
  const { run: readLook } = useAction(() => commands.getAppSettings(), {
    onSuccess: (settings) => setLook(petLookOf(settings)),
    onError: () => undefined,
  });

  useFeed(feed, events.petRoamRender, (next) => {
    setFrame(next);
    if (!next.visible) {
      fetched.current = false;
      return;
    }
    if (fetched.current) return;
    fetched.current = true;
    void readLook();
  });

  useFeed(feed, plainEvents.petRoamLook, (payload) => {
    const side = payload?.side;
    if (side !== "left" && side !== "right") return;
    setInterest(side);
    clearTimeout(interestTimer.current);
    interestTimer.current = setTimeout(() => setInterest(null), INTEREST_MS);
  });
  useEffect(() => () => clearTimeout(interestTimer.current), []);

  const clear = useCallback(() => {
    setFrame(null);
    fetched.current = false;
  }, []);

  return { frame, look, interest, clear };
}
