// Addresses of the product web site that the pages open in the browser.
export const SITE = "https://mirn.app";
export const HELP_URL = `${SITE}/help`;
export const DATA_URL = `${SITE}/data`;
export const CONTACT_URL = `${HELP_URL}#contact`;
// The open-source project mirn is built on.
export const OLVO_SOURCE_URL = "https://github.com/olvo-app/olvo";
