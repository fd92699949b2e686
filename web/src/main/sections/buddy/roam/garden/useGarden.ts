// The garden dialog's state: one load or action at a time, each tied by a ticket to the
// account it started for, so that an answer arriving after closing, after an account
// change or after a newer call changes nothing.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAction, useEvent } from "../../../../../shared/hooks";
import { commands } from "../../../../../shared/ipc/commands";
import { plainEvents } from "../../../../../shared/ipc/events";
import type { AccountStatus } from "../../../../../shared/ipc/types";
import { useAccountHolder } from "../../../../shell/account";
import {
  errorGroup,
  gardenError,
  GrowthWatcher,
  OwnerTracker,
  withoutFriends,
  type GardenError,
  type Moment,
  type PetSnapshot,
  type Ticket,
} from "./garden";

export const MOMENT_MS = 8_000;

/** The account the garden belongs to: its e-mail, "unlinked" without one, none without an account. */
export function ownerKey(status: AccountStatus | null): string | null {
  if (!status?.me) return null;
  return status.me.email || "unlinked";
}

export function useOwnerKey(): string | null {
  return ownerKey(useAccountHolder());
}

type Request = {
  ticket: Ticket;
  owner: string;
  action?: string;
  payload: unknown;
  settle: (ok: boolean) => void;
};

export interface Garden {
  snapshot: PetSnapshot | null;
  busy: boolean;
  error: GardenError | null;
  success: string | null;
  moment: Moment | null;
  /** Loads (no action) or acts; answers whether it succeeded. */
  act: (action?: string, payload?: unknown) => Promise<boolean>;
  close: () => void;
}

const visible = () => document.visibilityState !== "hidden";

export function useGarden(open: boolean, onClosed: () => void): Garden {
  const owner = useOwnerKey();
  const [cache, setCache] = useState<{ owner: string; snapshot: PetSnapshot } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<GardenError | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [moment, setMoment] = useState<Moment | null>(null);

  const tracker = useRef(new OwnerTracker()).current;
  const watcher = useRef(new GrowthWatcher()).current;
  const inFlight = useRef(false);
  const refreshPending = useRef(false);
  const latest = useRef<Request | null>(null);
  const state = useRef({ open, owner });
  state.current = { open, owner };

  const resetMoments = useCallback(() => {
    watcher.reset();
    refreshPending.current = false;
    setMoment(null);
  }, [watcher]);

  const isCurrent = (request: Request) =>
    state.current.open && tracker.isCurrent(request.ticket) && state.current.owner === request.owner;

  const takeSnapshot = (request: Request, snapshot: PetSnapshot) => {
    setCache({ owner: request.owner, snapshot });
    const shown = watcher.observe(request.owner, snapshot?.progress, visible());
    if (shown !== undefined) setMoment(shown);
    if (request.action !== undefined) setSuccess(`pet.success.${request.action}`);
  };

  const dropForSignIn = () => {
    setCache(null);
    resetMoments();
  };

  const finish = (request: Request, ok: boolean) => {
    if (isCurrent(request)) {
      inFlight.current = false;
      setBusy(false);
      if (refreshPending.current) {
        refreshPending.current = false;
        if (visible()) void actRef.current();
      }
    }
    request.settle(ok);
  };

  const call = useAction(
    (request: Request) =>
      request.action === undefined ? commands.getPetCompanion() : commands.petCompanionAction(request.action, request.payload),
    {
      onSuccess: (snapshot, request) => {
        if (!isCurrent(request)) return request.settle(false);
        takeSnapshot(request, snapshot);
        finish(request, true);
      },
      onError: (failure) => {
        const request = latest.current;
        if (request === null) return;
        if (!isCurrent(request)) return request.settle(false);
        void failed(request, failure);
      },
    },
  );

  const failed = async (request: Request, failure: unknown) => {
    const code = gardenError(failure);
    const group = errorGroup(code);
    if (group === "signIn") dropForSignIn();
    if (group === "feature") {
      setCache((old) => (old !== null && old.owner === request.owner ? { ...old, snapshot: withoutFriends(old.snapshot) } : null));
    }
    setError(code);
    if (request.action !== undefined && group === "feature") {
      // The service's current view after an action it refused for a feature reason.
      try {
        const again = await commands.getPetCompanion();
        if (!isCurrent(request)) return request.settle(false);
        if (again.status === "ok") {
          takeSnapshot({ ...request, action: undefined }, again.data);
        } else {
          const next = gardenError(again.error);
          if (errorGroup(next) === "signIn") dropForSignIn();
          setError(next);
        }
      } catch {
        if (!isCurrent(request)) return request.settle(false);
        setError("pet_network");
      }
    }
    finish(request, false);
  };

  const act = useCallback(
    (action?: string, payload: unknown = {}): Promise<boolean> => {
      if (!state.current.open) return Promise.resolve(false);
      const current = state.current.owner;
      if (current === null) {
        setCache(null);
        resetMoments();
        setError("logged_out");
        return Promise.resolve(false);
      }
      tracker.switchTo(current);
      const ticket = tracker.begin()!;
      inFlight.current = true;
      setBusy(true);
      setError(null);
      setSuccess(null);
      return new Promise<boolean>((settle) => {
        // A call that a newer one overtook is answered here, since the hook drops its outcome.
        latest.current?.settle(false);
        const request: Request = { ticket, owner: current, action, payload, settle };
        latest.current = request;
        void call.run(request);
      });
    },
    // `call.run` is stable; the rest is read through refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [resetMoments],
  );
  const actRef = useRef(act);
  actRef.current = act;

  // Opening, or another account while open: start over for that owner.
  useEffect(() => {
    tracker.switchTo(owner);
    resetMoments();
    setCache((old) => (old !== null && old.owner === owner ? old : null));
    setError(null);
    setSuccess(null);
    setBusy(false);
    inFlight.current = false;
    if (!open) return;
    void actRef.current();
    const onVisibility = () => {
      if (!visible()) resetMoments();
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      tracker.invalidate();
      watcher.reset();
      refreshPending.current = false;
    };
  }, [open, owner, resetMoments, tracker, watcher]);

  useEvent(plainEvents.statsChanged, () => {
    if (!state.current.open || !visible()) return;
    if (inFlight.current) refreshPending.current = true;
    else void actRef.current();
  });

  // A moment shows for eight seconds.
  useEffect(() => {
    if (moment === null) return;
    const timer = setTimeout(() => setMoment(null), MOMENT_MS);
    return () => clearTimeout(timer);
  }, [moment]);

  const close = useCallback(() => {
    inFlight.current = false;
    setBusy(false);
    tracker.invalidate();
    resetMoments();
    onClosed();
  }, [onClosed, resetMoments, tracker]);

  const snapshot = cache !== null && cache.owner === owner ? cache.snapshot : null;
  return { snapshot, busy, error, success, moment, act, close };
}
