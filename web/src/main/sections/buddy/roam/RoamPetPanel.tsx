/** The roaming-pet panel's place on the Buddy page; its own branch fills it in. */
export function RoamPetPanel() {
  return null;
}
